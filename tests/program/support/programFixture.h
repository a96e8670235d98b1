// Each case starts from the state of a fresh process: a new test world and
// the program's process-wide variables at their start values.
#pragma once

#include "app/processState.h"
#include "testworld/testWorld.h"

#include <gtest/gtest.h>

#include <cstring>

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

    // Starts the program and runs it until `cycles` cycles have finished;
    // returns the update thread's DirectInput calls of each cycle.
    std::vector<std::vector<standin::DirectInputCall>> runCycles(size_t cycles)
    {
        std::vector<std::vector<standin::DirectInputCall>> perCycle;
        seen_ = 0;
        startProgram();
        for (size_t n = 1; n <= cycles; ++n) {
            EXPECT_TRUE(world->runUntilSleep(n)) << "cycle " << n << " never finished";
            perCycle.push_back(updateThreadCallsSince(seen_));
        }
        return perCycle;
    }

    // Lets the parked update thread run one more cycle.
    std::vector<standin::DirectInputCall> nextCycle()
    {
        size_t done = world->sleepsEntered();
        EXPECT_TRUE(world->runUntilSleep(done + 1));
        return updateThreadCallsSince(seen_);
    }

    // Publishes a speed as the receiver does, under its lock.
    void publish(float rpm)
    {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.rpmLock, INFINITE));
        process.sharedRpm = rpm;
        ReleaseMutex(process.rpmLock);
    }

    // The engine speed in the last escape record sent to the wheel.
    float lastSentRpm()
    {
        std::vector<standin::DirectInputCall> escapes = calls("Escape");
        float rpm = -1.0f;
        if (!escapes.empty() && escapes.back().inBuffer.size() == 20)
            memcpy(&rpm, escapes.back().inBuffer.data() + 8, sizeof(rpm));
        return rpm;
    }

    std::unique_ptr<standin::TestWorld> world{new standin::TestWorld()};

private:
    std::vector<standin::DirectInputCall> updateThreadCallsSince(size_t& seen)
    {
        std::vector<standin::DirectInputCall> all = world->directInputCalls();
        std::vector<standin::DirectInputCall> mine;
        DWORD id = world->threads().at(0).id;
        for (size_t i = seen; i < all.size(); ++i) {
            if (all[i].thread == id)
                mine.push_back(all[i]);
        }
        seen = all.size();
        return mine;
    }

    size_t seen_ = 0;
};
