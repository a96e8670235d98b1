/*
 * Drives rev-light LEDs through their sysfs brightness files. lookFor gathers the numbered lights
 * in order, show writes the first lit ones at their maximum and the rest at zero, and putOut
 * darkens them. Each light remembers its last written value (-1 unknown), so only changes reach a
 * file; forgetWritten clears that memory. Every write opens, writes and closes the file, maps open
 * errors to HRESULTs and bumps a process-wide atomic count.
 */
#include "linux/wheelLeds.h"

#include "linux/sysfsFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace linuxprogram {

namespace {
// Counts every write made after the file opened, whether all its bytes went or not.
std::atomic<unsigned long> ledWrites{0};
}  // namespace

void WheelLeds::reset()
{
    lights_.clear();
}

void WheelLeds::lookFor(const std::string& hidFolder, const std::string& hidName)
{
    for (;;) {
        // Numbering starts after the lights already found, so with five taken the next look tries
        // RPM6 and stops at the first gap.
        std::string led = hidFolder + "/leds/" + hidName + "::RPM" + std::to_string(lights_.size() + 1);
        if (!pathExists(led + "/brightness"))
            return;
        std::string maximum = readLine(led + "/max_brightness");
        // An unreadable or empty max_brightness gives 1, and any value below 1 is raised to 1.
        lights_.push_back(Light{led + "/brightness", maximum.empty() ? 1 : std::max(1, atoi(maximum.c_str())), -1});
    }
}

HRESULT WheelLeds::show(int lit)
{
    for (int i = 0; i < (int)lights_.size(); ++i) {
        Light& light = lights_[i];
        // With lit 3 of 5 lights, indexes 0 to 2 get their maximum and 3 and 4 get 0.
        int brightness = i < lit ? light.maximum : 0;
        if (brightness == light.written)
            continue;  // unchanged: the LED file is not touched
        HRESULT result = write(light, brightness);
        // The first failure ends the pass; lights after it keep their old written value.
        if (FAILED(result))
            return result;
        light.written = brightness;
    }
    return DI_OK;
}

void WheelLeds::putOut()
{
    for (Light& light : lights_) {
        // A failed write leaves written as it was, so a later putOut tries that light again.
        if (light.written > 0 && SUCCEEDED(write(light, 0)))
            light.written = 0;
    }
}

void WheelLeds::forgetWritten()
{
    for (Light& light : lights_)
        light.written = -1;
}

HRESULT WheelLeds::write(Light& light, int brightness)
{
    int fd = ::open(light.brightnessFile.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (error == EACCES || error == EPERM) {
            if (!toldPermission_) {
                fprintf(diagnostics_,
                        "Tachglow: no permission to write %s; the udev rule in the README lets the group "
                        "tachglow write the rev lights.\n",
                        light.brightnessFile.c_str());
                toldPermission_ = true;
            }
            return E_ACCESSDENIED;
        }
        if (error == ENOENT || error == ENODEV)
            return DIERR_INPUTLOST;  // the LEDs go away with the device
        return E_FAIL;
    }
    std::string text = std::to_string(brightness) + "\n";
    ssize_t done = ::write(fd, text.data(), text.size());
    close(fd);
    ++ledWrites;
    return done == (ssize_t)text.size() ? DI_OK : E_FAIL;
}

unsigned long linuxLedWrites()
{
    return ledWrites;
}

}  // namespace linuxprogram
