#include "telemetry/outGaugeReceiver.h"

#include "telemetry/forzaSample.h"

#include <cstring>

static void showReceiverError(const WCHAR* text)
{
    MessageBoxW(nullptr, text, L"OutGauge Error", MB_ICONERROR);
}

ResultCode openReceiver()
{
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        showReceiverError(L"Could not initialize WinSock");
        WSACleanup();
        return E_FAIL;
    }

    process.receiveSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (process.receiveSocket == INVALID_SOCKET) {
        showReceiverError(L"Could not create socket");
        WSACleanup();
        return E_FAIL;
    }

    // Only the loopback, unless the user asked for another address: telemetry
    // from other machines is accepted only then.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(listenPort(process.options));
    address.sin_addr.s_addr = inet_addr(process.options.listenAddress);
    if (bind(process.receiveSocket, (const sockaddr*)&address, sizeof(address)) == SOCKET_ERROR) {
        showReceiverError(L"Could not bind socket");
        closesocket(process.receiveSocket);
        // The closed handle's number may be given to another socket; the
        // receiver thread must not receive on it or close it again.
        process.receiveSocket = INVALID_SOCKET;
        WSACleanup();
        return E_FAIL;
    }

    process.rpmLock = CreateMutexW(nullptr, FALSE, nullptr);
    process.receiverRun.lock = CreateMutexW(nullptr, FALSE, nullptr);
    return 0;
}

static void publishDatagram(const char* datagram, int received)
{
    // Started plainly, the program reads bytes 16 to 19 of the buffer whatever
    // the datagram's length, so a short one reads what an earlier one left
    // (or zeros). With options each format decides on the datagram itself.
    int length = process.options.given ? received : OUTGAUGE_BUFFER_SIZE;
    const unsigned char* bytes = (const unsigned char*)datagram;
    TelemetrySample sample = process.options.telemetry == TELEMETRY_FORZA ? readForza(bytes, length)
                                                                          : readOutGauge(bytes, length);
    if (!sample.valid)
        return;
    DWORD receivedAt = GetTickCount();
    if (WaitForSingleObject(process.rpmLock, INFINITE) != WAIT_OBJECT_0)
        return;
    process.sharedRpm = sample.engineRpm;
    process.telemetry.sample = sample;
    process.telemetry.receivedAt = receivedAt;
    process.telemetry.datagrams++;
    ReleaseMutex(process.rpmLock);
}

static bool stopRequested()
{
    if (WaitForSingleObject(process.receiverRun.lock, INFINITE) != WAIT_OBJECT_0)
        return false;
    bool stop = process.receiverRun.running == 0;
    ReleaseMutex(process.receiverRun.lock);
    return stop;
}

DWORD WINAPI receiverThread(LPVOID unused)
{
    (void)unused;

    // Zeroed once: a datagram shorter than 20 bytes reads what an earlier,
    // longer one left, or zeros.
    char datagram[OUTGAUGE_BUFFER_SIZE];
    memset(datagram, 0, sizeof(datagram));

    for (;;) {
        int received = recv(process.receiveSocket, datagram, sizeof(datagram), 0);
        if (received <= 0) {
            showReceiverError(received == 0 ? L"Lost connection with LFS"
                                            : L"Error when receiving OutGauge packets");
            closesocket(process.receiveSocket);
            process.receiveSocket = INVALID_SOCKET;
            return (DWORD)-1;
        }
        publishDatagram(datagram, received);
        if (stopRequested()) {
            closesocket(process.receiveSocket);
            process.receiveSocket = INVALID_SOCKET;
            return (DWORD)WSACleanup();
        }
    }
}
