// The tester on the stand-in layer: the test world holds each message box
// until the tester dismisses it, and shows the tester what the box was given.
#include "tester.h"

#include "harness.h"

#include "testworld/testWorld.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tester {

namespace {
standin::TestWorld* world = nullptr;
std::string mappingRoot;  // the run's own folder for named mappings, never the machine's /dev/shm
}

const wchar_t* const namedMutexName = L"Local\\Tachglow conformance mutex";

void beginRun()
{
    world = new standin::TestWorld();
    world->holdMessageBoxes(true);
    char folder[] = "/tmp/tachglow-conformance-XXXXXX";
    if (mkdtemp(folder)) {
        mappingRoot = folder;
        mkdir((mappingRoot + "/dev").c_str(), 0700);
        mkdir((mappingRoot + "/dev/shm").c_str(), 0700);
        world->setFileMappingRoot(mappingRoot);
    }
}

void endRun()
{
    delete world;
    world = nullptr;
    if (!mappingRoot.empty()) {
        unlink((mappingRoot + "/dev/shm/Tachglow conformance mutex.mutex-" + std::to_string(getuid())).c_str());
        rmdir((mappingRoot + "/dev/shm").c_str());
        rmdir((mappingRoot + "/dev").c_str());
        rmdir(mappingRoot.c_str());
    }
}

SeenBox findMessageBox(const wchar_t* caption)
{
    SeenBox seen;
    if (!world)
        return seen;
    conformance::waitUntil([&] {
        std::vector<standin::MessageBoxRecord> boxes = world->messageBoxes();
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].caption == caption && !boxes[i].dismissed) {
                seen.found = true;
                seen.box = (const void*)(i + 1);
                seen.owner = boxes[i].owner;
                seen.text = boxes[i].text;
                seen.type = boxes[i].type;
                return true;
            }
        }
        return false;
    });
    return seen;
}

bool dismissMessageBox(const SeenBox& box)
{
    if (!world || !box.found)
        return false;
    world->dismissMessageBox((size_t)box.box - 1);
    return true;
}

}  // namespace tester

namespace tester {

namespace {

BOOL CALLBACK takeFirst(LPCDIDEVICEINSTANCEW instance, LPVOID found)
{
    *(GUID*)found = instance->guidInstance;
    return DIENUM_STOP;
}

}  // namespace

size_t testDeviceKinds()
{
    return 1;
}

// The scripted controller is attached once, on the first request; no other
// case of the suite enumerates controllers.
bool createTestDevice(IDirectInput8W* directInput, size_t, TestDevice& made, std::string& problem)
{
    static bool attached = false;
    if (!world) {
        problem = "no test world";
        return false;
    }
    if (!attached) {
        standin::ScriptedController controller;
        controller.name = L"Conformance controller";
        world->attach(controller);
        attached = true;
    }
    GUID instance = {};
    if (FAILED(directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, takeFirst, &instance, DIEDFL_ATTACHEDONLY))) {
        problem = "EnumDevices failed";
        return false;
    }
    made = TestDevice();
    made.name = "scripted controller";
    made.format = &c_dfDIJoystick2;
    made.stateSize = sizeof(DIJOYSTATE2);
    made.cooperation = DISCL_EXCLUSIVE | DISCL_BACKGROUND;  // as the program opens the wheel
    made.needsPolling = true;
    if (FAILED(directInput->CreateDevice(instance, &made.device, nullptr)) || !made.device) {
        problem = "CreateDevice failed for the scripted controller";
        return false;
    }
    return true;
}

std::string directInputProblem()
{
    return std::string();
}

}  // namespace tester
