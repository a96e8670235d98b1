// The udev rule read as udev reads it, its match keys tried on every device of
// a fake tree: it must select the wheels' evdev nodes and RPM LEDs, and
// nothing else (no keyboard, mouse or other controller).
#include "fakeSysfs.h"
#include "wheel/wheelIds.h"

#include <fnmatch.h>

#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

struct Key {
    std::string name;
    std::string attribute;  // ATTRS{name}
    std::string op;
    std::string value;
};
typedef std::vector<Key> Rule;

std::vector<Rule> readRules(const std::string& path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    std::vector<Rule> rules;
    std::string line;
    const std::regex key(R"(([A-Z]+)(\{([^}]*)\})?(==|!=|\+=|-=|:=|=)\"([^\"]*)\")");
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        Rule rule;
        std::string rest = line;
        for (std::smatch m; std::regex_search(rest, m, key); rest = m.suffix())
            rule.push_back(Key{m[1], m[3], m[4], m[5]});
        EXPECT_FALSE(rule.empty()) << line;
        rules.push_back(rule);
    }
    return rules;
}

// A udev value matches when one of its |-separated patterns does.
bool matchesPattern(const std::string& patterns, const std::string& value)
{
    std::stringstream alternatives(patterns);
    for (std::string pattern; std::getline(alternatives, pattern, '|');) {
        if (fnmatch(pattern.c_str(), value.c_str(), 0) == 0)
            return true;
    }
    return false;
}

// A device as udev sees it on an "add" event: its own keys and the
// attributes of the devices above it.
struct Device {
    std::string subsystem;
    std::string kernel;
    std::string devpath;  // under /sys
    std::map<std::string, std::string> parentAttributes;
};

bool matches(const Rule& rule, const Device& device)
{
    for (const Key& key : rule) {
        if (key.op != "==")
            continue;
        std::string value;
        if (key.name == "ACTION")
            value = "add";
        else if (key.name == "SUBSYSTEM")
            value = device.subsystem;
        else if (key.name == "KERNEL")
            value = device.kernel;
        else if (key.name == "ATTRS" && device.parentAttributes.count(key.attribute))
            value = device.parentAttributes.at(key.attribute);
        else if (key.name != "ATTRS")
            ADD_FAILURE() << "a match key this test does not know: " << key.name;
        if (!matchesPattern(key.value, value))
            return false;
    }
    return true;
}

std::string lowerHex(unsigned value)
{
    char text[8];
    snprintf(text, sizeof(text), "%04x", value);
    return text;
}

// Every input device, evdev node and LED of the fake tree. The USB device
// above each HID device has idVendor and idProduct in lower-case hexadecimal.
std::vector<Device> devicesOf(const FakeTree& tree)
{
    namespace fs = std::filesystem;
    std::vector<Device> devices;
    for (const auto& hid : fs::directory_iterator(tree.root() + "/sys/bus/hid/devices")) {
        std::string name = hid.path().filename();
        unsigned bus, vendor, product, instance;
        if (sscanf(name.c_str(), "%4x:%4x:%4x.%4x", &bus, &vendor, &product, &instance) != 4)
            continue;
        std::map<std::string, std::string> usb = {{"idVendor", lowerHex(vendor)}, {"idProduct", lowerHex(product)}};
        std::string devpath = "/bus/hid/devices/" + name;
        if (fs::exists(hid.path() / "input")) {
            for (const auto& input : fs::directory_iterator(hid.path() / "input")) {
                std::string inputName = input.path().filename();
                devices.push_back(Device{"input", inputName, devpath + "/input/" + inputName, usb});
                for (const auto& node : fs::directory_iterator(input.path())) {
                    std::string nodeName = node.path().filename();
                    if (nodeName.rfind("event", 0) == 0)
                        devices.push_back(Device{"input", nodeName, devpath + "/input/" + inputName + "/" + nodeName, usb});
                }
            }
        }
        if (fs::exists(hid.path() / "leds")) {
            for (const auto& led : fs::directory_iterator(hid.path() / "leds")) {
                std::string ledName = led.path().filename();
                devices.push_back(Device{"leds", ledName, devpath + "/leds/" + ledName, usb});
            }
        }
    }
    return devices;
}

}  // namespace

TEST(UdevRule, GrantsTheWheelsEvdevNodesToTheSessionAndTheirRpmLedsToTheGroupAndNothingElse)
{
    FakeTree tree;
    tree.addHid("0003:046D:C29B.0007", "G27 Racing Wheel", 5);
    tree.addHid("0003:046D:C24F.0009", "G29 Racing Wheel", 7);
    tree.addHid("0003:046D:C266.000C", "G923 Racing Wheel", 10);
    tree.addHid("0003:046D:C267.000D", "G923 in compatibility mode", 11);
    tree.addHid("0003:0EB7:0E03.000E", "Wheel with nine lights", 12, GAME_CONTROLLER, false);
    tree.addLeds("0003:0EB7:0E03.000E", 9);
    tree.addHid("0003:046D:C298.000B", "Wheel without rev lights", 9, GAME_CONTROLLER, false);
    tree.addHid("0003:046D:C294.0004", "Wheel in compatibility mode", 4, GAME_CONTROLLER, false);
    tree.addHid("0003:046D:C21D.0002", "Gamepad", 3, GAME_CONTROLLER, false);
    tree.addHid("0003:04D9:1702.0003", "USB Keyboard", 1, KEYBOARD, false);
    tree.addHid("0003:046D:C077.0005", "USB Optical Mouse", 2, MOUSE, false);
    std::filesystem::create_directories(tree.hidFolder("0003:04D9:1702.0003") + "/leds/input11::capslock");

    std::set<std::string> sessionNodes, groupFiles, chmodFiles;
    std::vector<Rule> rules = readRules(TACHGLOW_UDEV_RULE);
    ASSERT_EQ(2u, rules.size());
    for (const Device& device : devicesOf(tree)) {
        for (const Rule& rule : rules) {
            if (!matches(rule, device))
                continue;
            for (const Key& key : rule) {
                EXPECT_TRUE(key.name != "MODE" && key.name != "GROUP" && key.name != "OWNER")
                    << "no mode, group or owner on a node: " << key.name;
                if (key.name == "TAG") {
                    EXPECT_EQ("uaccess", key.value);
                    sessionNodes.insert(device.kernel);
                }
                if (key.name == "RUN") {
                    std::string command = key.value;
                    command.replace(command.find("%p"), 2, device.devpath);
                    std::string file = tree.root() + command.substr(command.rfind(' ') + 1);
                    EXPECT_TRUE(std::filesystem::exists(file)) << file;
                    if (command.rfind("/bin/chgrp tachglow ", 0) == 0)
                        groupFiles.insert(file);
                    else if (command.rfind("/bin/chmod g+w ", 0) == 0)
                        chmodFiles.insert(file);
                    else
                        ADD_FAILURE() << "an unexpected command: " << command;
                }
            }
        }
    }

    EXPECT_EQ((std::set<std::string>{"event5", "event7", "event9", "event10", "event11"}), sessionNodes);
    std::set<std::string> rpmLeds;
    for (const char* wheel :
         {"0003:046D:C29B.0007", "0003:046D:C24F.0009", "0003:046D:C266.000C", "0003:046D:C267.000D"}) {
        for (int light = 1; light <= 5; ++light)
            rpmLeds.insert(tree.brightnessFile(wheel, light));
    }
    EXPECT_EQ(rpmLeds, groupFiles);
    EXPECT_EQ(rpmLeds, chmodFiles);
}

// The LED rule acts on "add" alone, and `udevadm trigger` replays "change"
// unless told otherwise: every trigger the README and the rule's own comment
// give must replay "add", or the lights stay the root's until a replug.
TEST(UdevRule, EveryTriggerTheReadmeAndTheRuleGiveReplaysAdd)
{
    std::string rule = TACHGLOW_UDEV_RULE;
    std::string readme = rule.substr(0, rule.rfind("/linux/udev/")) + "/README.md";
    for (const std::string& path : {rule, readme}) {
        std::ifstream file(path);
        ASSERT_TRUE(file) << path;
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            if (line.find("udevadm trigger") == std::string::npos)
                continue;
            EXPECT_NE(std::string::npos, line.find("udevadm trigger --action=add"))
                << path << ":" << number << ": " << line;
        }
    }
}

// The rule names exactly the wheels of the program's list: every G27, G29
// and G923 id for the evdev nodes, and the five-LED wheels for the LEDs, so
// that a wheel added to the list and not to the rule (or the other way) fails here.
TEST(UdevRule, NamesTheWheelsOfTheProgramsList)
{
    auto hex = [](unsigned id, bool upper) {
        char text[5];
        snprintf(text, sizeof(text), upper ? "%04X" : "%04x", id);
        return std::string(text);
    };
    std::set<std::string> evdevIds = {hex(G27_PRODUCT_ID, false), hex(G27_OTHER_PRODUCT_ID, false),
                                      hex(G29_PRODUCT_ID, false)};
    for (uint16_t id : G923_PRODUCT_IDS)
        evdevIds.insert(hex(id, false));
    std::set<std::string> ledPatterns;
    for (uint16_t id : FIVE_LED_PRODUCT_IDS)
        ledPatterns.insert("*:" + hex(WHEEL_VENDOR_ID, true) + ":" + hex(id, true) + ".*::RPM[1-5]");

    std::vector<Rule> rules = readRules(TACHGLOW_UDEV_RULE);
    ASSERT_EQ(2u, rules.size());
    auto split = [](const std::string& value) {
        std::set<std::string> parts;
        std::stringstream alternatives(value);
        for (std::string part; std::getline(alternatives, part, '|');)
            parts.insert(part);
        return parts;
    };
    bool sawProducts = false, sawLeds = false;
    for (const Rule& rule : rules) {
        for (const Key& key : rule) {
            if (key.attribute == "idVendor") {
                EXPECT_EQ(hex(WHEEL_VENDOR_ID, false), key.value);
            }
            if (key.attribute == "idProduct") {
                EXPECT_EQ(evdevIds, split(key.value));
                sawProducts = true;
            }
            if (key.name == "KERNEL" && key.value.find("RPM") != std::string::npos) {
                EXPECT_EQ(ledPatterns, split(key.value));
                sawLeds = true;
            }
        }
    }
    EXPECT_TRUE(sawProducts && sawLeds);
}
