// A wheel's rev lights on Linux: the LED class devices its kernel driver
// makes, named <hid device>::RPM1, ::RPM2, ... (five on a G27, G29 or G923,
// nine or fifteen on other wheels), written through their brightness files.
#pragma once

#include "win32-standin/platform.h"

#include <cstdio>
#include <string>
#include <vector>

namespace linuxprogram {

class WheelLeds {
public:
    explicit WheelLeds(FILE* diagnostics) : diagnostics_(diagnostics) {}

    // Forgets the lights of the device before (a wheel taken up again has new ones).
    void reset();
    // Takes up <hidFolder>/leds/<hidName>::RPM<n> from n = 1 for as long as
    // they are there. Lights already found keep what was written to them, so
    // that looking again as late ones appear costs no write.
    void lookFor(const std::string& hidFolder, const std::string& hidName);
    int count() const { return (int)lights_.size(); }

    // The first `lit` lights at their maximum brightness, the others off;
    // only a light that changes is written. DIERR_INPUTLOST when the files
    // have gone (the device was unplugged), E_ACCESSDENIED without permission
    // (told once), E_FAIL for any other failure.
    HRESULT show(int lit);
    // Every light that was lit goes out.
    void putOut();
    // What was written is no longer known (another program may have written
    // since): the next show writes every light.
    void forgetWritten();

private:
    struct Light {
        std::string brightnessFile;
        int maximum;
        int written;  // -1: unknown until first written
    };
    HRESULT write(Light& light, int brightness);

    FILE* diagnostics_;
    std::vector<Light> lights_;
    bool toldPermission_ = false;
};

// How many brightness files the backend has written since the process started.
unsigned long linuxLedWrites();

}  // namespace linuxprogram
