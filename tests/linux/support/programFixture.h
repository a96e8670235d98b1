// Each case starts from the state of a fresh process: a new test world and
// the program's process-wide variables at their start values.
#pragma once

#include "app/processState.h"
#include "win32-standin/testworld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

const DWORD G27_PRODUCT = 0xC29B046D;
const DWORD OTHER_G27_PRODUCT = 0xC298046D;
const DWORD SOME_GAMEPAD = 0xC21D046D;

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() { process = ProcessState{}; }
    ~ProgramTest() override
    {
        world.reset();
        process = ProcessState{};
    }

    // For a table of cases in one test: each row starts from a fresh process.
    void freshProcess()
    {
        world.reset();
        process = ProcessState{};
        world.reset(new standin::TestWorld());
    }

    int attachWheel(standin::ScriptedController wheel = {})
    {
        wheel.productWord = G27_PRODUCT;
        return world->attach(wheel);
    }

    void startProgram() { world->start(WinMain, SW_SHOWNORMAL); }

    // Starts the program and waits until the update thread has finished its first cycle.
    void startAndRunFirstCycle()
    {
        startProgram();
        ASSERT_TRUE(world->waitForSleeps(1)) << "the update thread never finished a cycle";
    }

    int exitCode()
    {
        int code = 0;
        EXPECT_TRUE(world->waitForExit(code)) << "the program did not end";
        return code;
    }

    // Closes the main window as the user does, and returns the exit code.
    int closeAndExit()
    {
        world->closeWindow(process.mainWindow);
        return exitCode();
    }

    std::wstring statusText() { return world->window(process.statusBox).text; }
    std::vector<std::wstring> statusTexts() { return world->window(process.statusBox).textsSet; }

    // The DirectInput calls of one method, in order.
    std::vector<standin::DirectInputCall> calls(const std::string& method)
    {
        std::vector<standin::DirectInputCall> found;
        for (const auto& call : world->directInputCalls()) {
            if (call.method == method)
                found.push_back(call);
        }
        return found;
    }

    std::vector<std::string> methods()
    {
        std::vector<std::string> names;
        for (const auto& call : world->directInputCalls())
            names.push_back(call.method);
        return names;
    }

    std::unique_ptr<standin::TestWorld> world{new standin::TestWorld()};
};
