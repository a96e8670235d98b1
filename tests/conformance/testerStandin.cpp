// The tester on the stand-in layer: the test world holds each message box
// until the tester dismisses it, and shows the tester what the box was given.
#include "tester.h"

#include "harness.h"

#include "testworld/testWorld.h"

namespace tester {

namespace {
standin::TestWorld* world = nullptr;
}

void beginRun()
{
    world = new standin::TestWorld();
    world->holdMessageBoxes(true);
}

void endRun()
{
    delete world;
    world = nullptr;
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
