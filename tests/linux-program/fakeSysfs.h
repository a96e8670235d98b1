// A fake sysfs and device tree, as the kernel lays them out for USB HID
// devices, made in a temporary folder by each case that needs one; and a file
// that takes what the backend tells the user.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// What an input device reports it can do (its capabilities/ev and /abs masks).
struct Capabilities {
    const char* ev;
    const char* abs;
};
const Capabilities GAME_CONTROLLER = {"1b", "30003"};  // EV_SYN, EV_KEY, EV_ABS, EV_MSC; ABS_X, ABS_Y, ...
const Capabilities KEYBOARD = {"120013", "0"};
const Capabilities MOUSE = {"17", "0"};                // EV_REL, not EV_ABS
const Capabilities BUTTONS_ONLY = {"3", "0"};          // a pad with keys and no axis
const Capabilities ABS_WITHOUT_X = {"b", "100000000 0"}; // EV_ABS, but only a high axis

// sys/bus/hid/devices/<hid>/{uevent, input/inputN/{capabilities/, eventM},
// leds/<hid>::RPMn/{brightness, max_brightness}} and dev/input/eventM, as the
// kernel lays them out. Each event node is a FIFO whose writing end the tree
// holds, as the kernel holds a device's: events go in with moveX, and
// unplugging closes it, so that the reader sees the node go away. While it
// lives, the user's runtime folder ($XDG_RUNTIME_DIR, where a program holds
// its wheel against others) is the tree's own run-user/, so that the trees of
// tests run side by side are machines apart.
class FakeTree {
public:
    FakeTree()
    {
        char pattern[] = "/tmp/tachglow-hid-XXXXXX";
        root_ = mkdtemp(pattern);
        chmod(root_.c_str(), 0755);
        std::string runtime = root_ + "/run-user";
        mkdir(runtime.c_str(), 0700);
        const char* before = getenv("XDG_RUNTIME_DIR");
        runtimeBefore_ = before ? before : "";
        hadRuntime_ = before != nullptr;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~FakeTree()
    {
        if (hadRuntime_)
            setenv("XDG_RUNTIME_DIR", runtimeBefore_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        for (auto& writer : writers_)
            close(writer.second);
        std::filesystem::remove_all(root_);
    }

    const std::string& root() const { return root_; }
    std::string hidFolder(const std::string& name) const { return root_ + "/sys/bus/hid/devices/" + name; }

    void addHid(const std::string& name, const std::string& productName, int eventNumber,
                Capabilities capabilities = GAME_CONTROLLER, bool leds = true, int maxBrightness = 1)
    {
        std::string hid = hidFolder(name);
        std::filesystem::create_directories(hid);
        write(hid + "/uevent", "HID_NAME=" + productName + "\n");
        if (eventNumber < 0)
            return;
        std::string event = "event" + std::to_string(eventNumber);
        std::string input = hid + "/input/input" + std::to_string(eventNumber + 10);
        std::filesystem::create_directories(input + "/" + event);
        std::filesystem::create_directories(input + "/capabilities");
        write(input + "/capabilities/ev", std::string(capabilities.ev) + "\n");
        write(input + "/capabilities/abs", std::string(capabilities.abs) + "\n");
        std::filesystem::create_directories(root_ + "/dev/input");
        std::string node = root_ + "/dev/input/" + event;
        mkfifo(node.c_str(), 0644);
        writers_[name] = ::open(node.c_str(), O_RDWR | O_NONBLOCK);
        events_[name] = eventNumber;
        if (leds)
            addLeds(name, 5, maxBrightness);
    }

    // The LED class devices <hid>::RPM1 to ::RPM<count>, as a wheel's driver
    // makes them; those already there stay as they are.
    void addLeds(const std::string& name, int count, int maxBrightness = 1)
    {
        for (int light = 1; light <= count; ++light) {
            std::string led = hidFolder(name) + "/leds/" + name + "::RPM" + std::to_string(light);
            if (std::filesystem::exists(led))
                continue;
            std::filesystem::create_directories(led);
            write(led + "/brightness", "0\n");
            write(led + "/max_brightness", std::to_string(maxBrightness) + "\n");
        }
    }

    // The uevent's keys that tell a wheel from an identical one: the USB port
    // path (HID_PHYS) and the serial (HID_UNIQ, empty for most wheels).
    void setIdentity(const std::string& name, const std::string& productName, const std::string& physicalPath,
                     const std::string& serial = "")
    {
        write(hidFolder(name) + "/uevent", "HID_NAME=" + productName + "\nHID_PHYS=" + physicalPath +
                                               "\nHID_UNIQ=" + serial + "\n");
    }

    std::string eventNode(const std::string& name) const
    {
        return root_ + "/dev/input/event" + std::to_string(events_.at(name));
    }

    // What the kernel's driver adds to a multimode wheel.
    void setRealId(const std::string& name, const std::string& realId)
    {
        write(hidFolder(name) + "/real_id", realId + "\n");
        write(hidFolder(name) + "/alternate_modes", "native: Native mode\n");
    }

    void bindTo(const std::string& name, const std::string& driver)
    {
        std::filesystem::create_directories(root_ + "/sys/bus/hid/drivers/" + driver);
        std::filesystem::create_directory_symlink("../../../bus/hid/drivers/" + driver, hidFolder(name) + "/driver");
    }

    void moveX(const std::string& name, int value) { sendEvent(name, EV_ABS, ABS_X, value); }

    void sendEvent(const std::string& name, unsigned short type, unsigned short code, int value)
    {
        input_event event = {};
        event.type = type;
        event.code = code;
        event.value = value;
        ASSERT_EQ((ssize_t)sizeof(event), ::write(writers_.at(name), &event, sizeof(event)));
    }

    // The first `count` brightness values, "0" or the maximum each.
    std::string lights(const std::string& name, int count = 5) const
    {
        std::string values;
        for (int light = 1; light <= count; ++light) {
            std::ifstream file(brightnessFile(name, light));
            std::string value;
            file >> value;
            values += (light > 1 ? " " : "") + value;
        }
        return values;
    }

    std::string brightnessFile(const std::string& name, int light) const
    {
        return hidFolder(name) + "/leds/" + name + "::RPM" + std::to_string(light) + "/brightness";
    }

    // As the kernel does: the HID device, its LEDs and its event node go away.
    void unplug(const std::string& name)
    {
        std::filesystem::remove_all(hidFolder(name));
        close(writers_.at(name));
        writers_.erase(name);
        std::filesystem::remove(root_ + "/dev/input/event" + std::to_string(events_.at(name)));
    }

    // As a real machine shows an unplug to a reader that holds the node open:
    // the device goes, but the node only fails its reads (with ENODEV, given
    // by TestDeviceCalls); as a FIFO it would just have no events.
    void unplugLeavingTheNodeOpen(const std::string& name)
    {
        std::filesystem::remove_all(hidFolder(name));
        std::filesystem::remove(root_ + "/dev/input/event" + std::to_string(events_.at(name)));
    }

private:
    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream file(path);
        file << text;
    }

    std::string root_;
    std::string runtimeBefore_;
    bool hadRuntime_ = false;
    std::map<std::string, int> writers_;
    std::map<std::string, int> events_;
};

// Where the backend's messages to the user go, to be read back.
class Diagnostics {
public:
    Diagnostics() : file_(tmpfile()) {}
    ~Diagnostics() { fclose(file_); }
    FILE* file() { return file_; }
    std::string text()
    {
        fflush(file_);
        rewind(file_);
        std::string all;
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), file_))
            all += buffer;
        return all;
    }

private:
    FILE* file_;
};
