// The wheels Tachglow lights, by their USB ids: the one list that the
// program, the Linux backend, the demo and (through its test) the udev rule
// follow.
#pragma once

#include <cstdint>

const uint16_t WHEEL_VENDOR_ID = 0x046D;
const uint16_t G27_PRODUCT_ID = 0xC29B;
const uint16_t G27_OTHER_PRODUCT_ID = 0xC298;  // a G27 too; the kernel's driver gives it no LEDs
const uint16_t G29_PRODUCT_ID = 0xC24F;
// The G923 for PlayStation and PC, and in its compatibility mode.
const uint16_t G923_PRODUCT_IDS[] = {0xC266, 0xC267};

// The wheels whose Linux driver makes five RPM LEDs: the G27 and G29 in the
// kernel, the G923 (both its ids) under its out-of-tree driver.
const uint16_t FIVE_LED_PRODUCT_IDS[] = {G27_PRODUCT_ID, G29_PRODUCT_ID, G923_PRODUCT_IDS[0], G923_PRODUCT_IDS[1]};

// DirectInput's first word of a controller's product GUID: product id in the
// high 16 bits, vendor id in the low 16 bits.
constexpr uint32_t productWord(uint16_t product)
{
    return (uint32_t)product << 16 | WHEEL_VENDOR_ID;
}
