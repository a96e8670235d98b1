// The floor: the least a plain POSIX program must do for the same job. A
// thread blocks in recv on UDP 127.0.0.1:30000 and stores the engine speed
// (the float at byte 16 of an OutGauge datagram) under a mutex; every 50 ms
// the main thread takes it (5000 rpm while none came or below 100 rpm), works
// out the lit lights and writes the brightness files that changed. SIGTERM
// ends it with the lights out. With "f1" it listens on 20777 instead and
// takes the player's engine speed from F1's car-telemetry packets (format
// 2023 to 2025: kind at 6, player index at 27, 60-byte blocks after a
// 29-byte header, the speed a u16 at 16), skipping every other packet. With
// "each" the receiving thread also writes the lights that changed as soon
// as each datagram comes, as the program does with --cycle.
//
//     revlights-floor <folder of the wheel's LEDs> <hid device name> [f1|each]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

pthread_mutex_t speedLock = PTHREAD_MUTEX_INITIALIZER;
float speed = 0.0f;
volatile sig_atomic_t stop = 0;
bool f1 = false;
bool each = false;
std::string files[5];
int shown[5] = {-1, -1, -1, -1, -1};  // under speedLock with "each"

void showLights(float rpm);

void* receive(void* argument)
{
    int fd = *(int*)argument;
    unsigned char datagram[2048];
    for (;;) {
        ssize_t got = recv(fd, datagram, sizeof(datagram), 0);
        if (f1) {
            if (got != 1352 || datagram[6] != 6 || datagram[27] >= 22)
                continue;
            size_t at = 29 + 60 * (size_t)datagram[27] + 16;
            pthread_mutex_lock(&speedLock);
            speed = (float)(datagram[at] | datagram[at + 1] << 8);
            pthread_mutex_unlock(&speedLock);
        } else if (got >= 20) {
            float rpm;
            memcpy(&rpm, datagram + 16, sizeof(rpm));
            pthread_mutex_lock(&speedLock);
            speed = rpm;
            if (each)
                showLights(rpm);
            pthread_mutex_unlock(&speedLock);
        }
    }
    return nullptr;
}

int lit(float rpm)
{
    const float first = 4000.0f, red = 7500.0f;
    if (!(rpm >= first))
        return 0;
    if (rpm >= red)
        return 5;
    return 1 + (int)std::floor(std::fmin(4.0 * ((double)rpm - first) / ((double)red - first), 3.0));
}

void write(const std::string& file, int value)
{
    int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[8];
    int length = snprintf(text, sizeof(text), "%d\n", value);
    if (::write(fd, text, (size_t)length) != length)
        perror(file.c_str());
    close(fd);
}

// Writes the lights that changed; with "each", speedLock held.
void showLights(float rpm)
{
    int count = lit(rpm < 100.0f ? 5000.0f : rpm);
    for (int light = 0; light < 5; ++light) {
        int value = light < count ? 1 : 0;
        if (value != shown[light]) {
            write(files[light], value);
            shown[light] = value;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && (strcmp(argv[3], "f1") == 0 || strcmp(argv[3], "each") == 0))) {
        fprintf(stderr, "usage: %s LED-FOLDER HID-NAME [f1|each]\n", argv[0]);
        return 2;
    }
    f1 = argc == 4 && strcmp(argv[3], "f1") == 0;
    each = argc == 4 && strcmp(argv[3], "each") == 0;
    for (int light = 0; light < 5; ++light)
        files[light] = std::string(argv[1]) + "/" + argv[2] + "::RPM" + std::to_string(light + 1) + "/brightness";

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(f1 ? 20777 : 30000);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (fd < 0 || bind(fd, (sockaddr*)&address, sizeof(address)) != 0) {
        perror("bind 127.0.0.1");
        return 1;
    }
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    pthread_t receiver;
    pthread_create(&receiver, nullptr, receive, &fd);

    timespec period = {0, 50 * 1000000L};
    for (;;) {
        // Started plainly only this thread writes: the files are written without the lock.
        pthread_mutex_lock(&speedLock);
        float rpm = speed;
        if (each)
            showLights(rpm);
        pthread_mutex_unlock(&speedLock);
        if (!each)
            showLights(rpm);
        if (sigtimedwait(&stops, nullptr, &period) > 0)
            break;
    }
    pthread_mutex_lock(&speedLock);
    for (int light = 0; light < 5; ++light) {
        if (shown[light] > 0)
            write(files[light], 0);
    }
    pthread_mutex_unlock(&speedLock);
    return 0;
}
