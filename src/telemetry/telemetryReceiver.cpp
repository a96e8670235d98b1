#include "telemetry/telemetryReceiver.h"

#include "app/cycleWake.h"
#include "status/systemErrorText.h"
#include "telemetry/receiverMessages.h"
#include "telemetry/sharedMemory/sharedMemoryPollers.h"
#include "telemetry/telemetryFormats.h"

#include <cstring>
#include <cwchar>

static void showReceiverError(const WCHAR* text)
{
    MessageBoxW(nullptr, text, L"OutGauge Error", MB_ICONERROR);
}

void publishTelemetrySample(const TelemetrySample& sample)
{
    DWORD receivedAt = GetTickCount();
    if (WaitForSingleObject(process.rpmLock, INFINITE) != WAIT_OBJECT_0)
        return;
    process.sharedRpm = sample.engineRpm;
    process.telemetry.sample = sample;
    process.telemetry.receivedAt = receivedAt;
    process.telemetry.datagrams++;
    mailSample(process.mailbox, sample, receivedAt);
    ReleaseMutex(process.rpmLock);
    wakeCycle();
}

// With options, a sample lights the wheel only when its source holds the lights.
static void offerSample(int sourceIndex, const TelemetrySample& sample)
{
    if (takeSampleForLights(process.lightHolder, sourceIndex, sample.raceOn, GetTickCount()))
        publishTelemetrySample(sample);
}

static bool stopRequested()
{
    if (WaitForSingleObject(process.receiverRun.lock, INFINITE) != WAIT_OBJECT_0)
        return false;
    bool stop = process.receiverRun.running == 0;
    ReleaseMutex(process.receiverRun.lock);
    return stop;
}

// ---- Started plainly: one OutGauge socket, as the program always had ----

static ResultCode openPlainReceiver()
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

    // Only the loopback: telemetry from other machines is accepted only
    // when the user asks for another address.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(OUTGAUGE_PORT);
    address.sin_addr.s_addr = inet_addr(OUTGAUGE_ADDRESS);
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

static DWORD receivePlainly()
{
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
        // The speed's bytes are read from the buffer whatever the datagram's
        // length, so a short one reads what an earlier one left (or zeros).
        TelemetrySample sample = readOutGauge((const unsigned char*)datagram, OUTGAUGE_BUFFER_SIZE);
        publishTelemetrySample(sample);
        if (stopRequested()) {
            closesocket(process.receiveSocket);
            process.receiveSocket = INVALID_SOCKET;
            return (DWORD)WSACleanup();
        }
    }
}

// ---- With options: the formats asked for, each on its own socket ----

static void addSource(const TelemetryFormatRow& row, unsigned short port)
{
    if (process.receiverSourceCount >= RECEIVER_MAX_SOURCES)
        return;
    ReceiverSource& source = process.receiverSources[process.receiverSourceCount++];
    source = ReceiverSource{};
    source.row = &row;
    source.port = port;
    const Options& options = process.options;
    // auto listens for every format on --listen's address (127.0.0.1 unless given).
    bool ownAddress = row.kind == SOURCE_LISTENER && !options.listenGiven && options.telemetry != TELEMETRY_AUTO;
    source.address = inet_addr(row.kind == SOURCE_GAME_SERVER ? row.address
                               : ownAddress                   ? row.address
                                                              : options.listenAddress);
}

static void chooseSources()
{
    process.receiverSourceCount = 0;
    if (process.options.telemetry == TELEMETRY_AUTO) {
        for (int i = 0; i < TELEMETRY_FORMAT_COUNT; ++i) {
            const TelemetryFormatRow& row = TELEMETRY_FORMATS[i];
            addSource(row, row.port);
            if (row.secondAutoPort)
                addSource(row, row.secondAutoPort);
        }
        return;
    }
    const TelemetryFormatRow* row = findTelemetryFormat(process.options.telemetry);
    if (row)
        addSource(*row, listenPort(process.options));
}

// A listener is bound to its address and port; a client of a game server to
// the listening address and any port, from which it asks the game.
static bool openSourceSocket(ReceiverSource& source)
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        source.bindError = WSAGetLastError();
        return false;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    if (source.row->kind == SOURCE_GAME_SERVER) {
        address.sin_port = 0;
        address.sin_addr.s_addr = inet_addr(process.options.listenAddress);
    } else {
        address.sin_port = htons(source.port);
        address.sin_addr.s_addr = source.address;
    }
    if (bind(s, (const sockaddr*)&address, sizeof(address)) == SOCKET_ERROR) {
        source.bindError = WSAGetLastError();
        closesocket(s);
        return false;
    }
    source.socket = s;
    return true;
}

// Why a socket could not be had, in words: the two causes a user can mend
// named, anything else in the system's own words.
static void describeBindError(int error, WCHAR (&text)[SYSTEM_ERROR_TEXT_SIZE])
{
    if (error == WSAEADDRNOTAVAIL)
        wsprintfW(text, L"the address is not this machine's");
    else if (error == WSAEADDRINUSE)
        wsprintfW(text, L"another program holds the port");
    else
        describeSystemError((DWORD)error, text);
}

// "127.0.0.1:30000 (outgauge)", for the messages.
static void describeSource(const ReceiverSource& source, WCHAR (&text)[64])
{
    const unsigned char* a = (const unsigned char*)&source.address;
    wsprintfW(text, L"%d.%d.%d.%d:%d (%S)", a[0], a[1], a[2], a[3], (int)source.port, source.row->name);
}

static ResultCode openReceiverWithOptions()
{
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        showOptionsError(L"Could not initialize WinSock: no telemetry can be received");
        WSACleanup();
        return E_FAIL;
    }
    chooseSources();

    // Every port that cannot be had is named in one message; the others are used.
    // Up to six lines of an address and a cause, each within one wsprintfW's 1024 characters.
    WCHAR failures[6 * (64 + 3 + SYSTEM_ERROR_TEXT_SIZE) + 1];
    failures[0] = 0;
    int opened = 0, failed = 0;
    for (int i = 0; i < process.receiverSourceCount; ++i) {
        ReceiverSource& source = process.receiverSources[i];
        if (source.row->kind == SOURCE_POLLED || openSourceSocket(source)) {
            ++opened;
            continue;
        }
        source.failed = true;
        WCHAR where[64];
        describeSource(source, where);
        WCHAR cause[SYSTEM_ERROR_TEXT_SIZE];
        describeBindError(source.bindError, cause);
        if (failed++ < 6)
            wsprintfW(failures + wcslen(failures), L"\n%s: %s", where, cause);
    }
    if (failed) {
        // Longer than one wsprintfW may write, so put together piece by piece.
        WCHAR text[sizeof(failures) / sizeof(failures[0]) + 64];
        wcscpy(text, L"Could not listen for telemetry:");
        wcscat(text, failures);
        if (opened)
            wcscat(text, L"\n\nThe other formats are received.");
        showOptionsError(text);
    }
    if (opened == 0) {
        WSACleanup();
        return E_FAIL;
    }
    for (int i = 0; i < process.receiverSourceCount; ++i) {
        if (process.receiverSources[i].socket != INVALID_SOCKET) {
            process.receiveSocket = process.receiverSources[i].socket;
            break;
        }
    }
    process.rpmLock = CreateMutexW(nullptr, FALSE, nullptr);
    process.receiverRun.lock = CreateMutexW(nullptr, FALSE, nullptr);
    return 0;
}

ResultCode openReceiver()
{
    return process.options.given ? openReceiverWithOptions() : openPlainReceiver();
}

static void sendToGame(const ReceiverSource& source, const unsigned char* bytes, int length)
{
    sockaddr_in game = {};
    game.sin_family = AF_INET;
    game.sin_port = htons(source.port);
    game.sin_addr.s_addr = source.address;
    // A game that is not there yet answers nothing, or (on Windows) a reset
    // on the next receive; either way the handshake is sent again later.
    sendto(source.socket, (const char*)bytes, length, 0, (const sockaddr*)&game, sizeof(game));
}

// Signed, so that a time stamped just after `now` was read is "just now", not long ago.
static DWORD elapsed(DWORD since, DWORD now)
{
    LONG passed = (LONG)(now - since);
    return passed < 0 ? 0 : (DWORD)passed;
}

// The handshake to a game server that has been quiet for its interval.
static void askQuietGames(DWORD now)
{
    for (int i = 0; i < process.receiverSourceCount; ++i) {
        ReceiverSource& source = process.receiverSources[i];
        const GameServerTalk* talk = source.row->talk;
        if (!talk || source.socket == INVALID_SOCKET)
            continue;
        bool quiet = !source.heard || elapsed(source.lastHeard, now) >= talk->askAgainMs;
        bool due = !source.asked || elapsed(source.lastAsked, now) >= talk->askAgainMs;
        if (quiet && due) {
            source.answered = false;
            source.asked = true;
            source.lastAsked = now;
            sendToGame(source, talk->hello, talk->helloLength);
        }
    }
}

// Milliseconds until the next thing to do without a datagram (a handshake,
// a reopening, a poll), or INFINITE when only datagrams can wake us.
static DWORD nextTimeout(DWORD now, DWORD polledAt)
{
    DWORD wait = INFINITE;
    for (int i = 0; i < process.receiverSourceCount; ++i) {
        const ReceiverSource& source = process.receiverSources[i];
        DWORD due = INFINITE;
        if (source.failed)
            continue;
        if (source.row->kind == SOURCE_POLLED) {
            // A game that is not there is looked for once a second, not polled every 10 ms.
            DWORD passed = elapsed(polledAt, now);
            due = passed >= POLL_INTERVAL_MS ? 0 : POLL_INTERVAL_MS - passed;
            if (source.row->mapped != SHARED_MEMORY_GAMES) {
                DWORD gameDue = sharedMemoryGameDueIn(source.row->mapped, now);
                if (gameDue > due)
                    due = gameDue;
            }
        } else if (source.socket == INVALID_SOCKET) {
            DWORD passed = elapsed(source.closedAt, now);
            due = passed >= RECEIVER_REOPEN_MS ? 0 : RECEIVER_REOPEN_MS - passed;
        } else if (source.row->talk) {
            // The next handshake: once both the last one and the game's last word are an interval old.
            DWORD interval = source.row->talk->askAgainMs;
            DWORD since = source.asked ? elapsed(source.lastAsked, now) : interval;
            if (source.heard && elapsed(source.lastHeard, now) < since)
                since = elapsed(source.lastHeard, now);
            due = since >= interval ? 0 : interval - since;
        }
        if (due < wait)
            wait = due;
    }
    return wait;
}

static void showReceiveErrorOnce(ReceiverSource& source, int error)
{
    if (source.errorShown)
        return;
    source.errorShown = true;
    WCHAR where[64];
    describeSource(source, where);
    WCHAR text[256];
    wsprintfW(text, L"%s on %s: Winsock error %d.\nThe socket is opened again in a second.",
              source.row->format == TELEMETRY_OUTGAUGE ? L"Error when receiving OutGauge packets"
                                                       : L"Error when receiving telemetry",
              where, error);
    showOptionsError(text);
}

bool senderCounts(unsigned long from, unsigned long sender)
{
    bool loopback = ((const unsigned char*)&sender)[0] == 127;
    return !from || sender == from || loopback;
}

static unsigned long fromFilter()
{
    return process.options.fromAddress[0] ? inet_addr(process.options.fromAddress) : 0;
}

static void receiveOne(int index, char (&buffer)[RECEIVER_BUFFER_SIZE], DWORD now)
{
    ReceiverSource& source = process.receiverSources[index];
    sockaddr_in sender = {};
    int senderLength = sizeof(sender);
    int received = recvfrom(source.socket, buffer, sizeof(buffer), 0, (sockaddr*)&sender, &senderLength);
    if (received == SOCKET_ERROR) {
        int error = WSAGetLastError();
        // Too long for any format, or (Windows) the game's port was closed
        // when the handshake reached it: skipped.
        if (error == WSAEMSGSIZE || error == WSAECONNRESET)
            return;
        showReceiveErrorOnce(source, error);
        closesocket(source.socket);
        source.socket = INVALID_SOCKET;
        source.closedAt = now;
        return;
    }
    if (received == 0)
        return;
    if (!senderCounts(fromFilter(), sender.sin_addr.s_addr))
        return;

    const unsigned char* bytes = (const unsigned char*)buffer;
    const GameServerTalk* talk = source.row->talk;
    if (talk) {
        source.heard = true;
        source.lastHeard = now;
        if (talk->isHelloReply(bytes, received)) {
            source.answered = true;
            sendToGame(source, talk->subscribe, talk->subscribeLength);
        }
    }
    TelemetrySample sample = source.row->decode(bytes, received, source.last);
    if (!sample.valid)
        return;
    source.last = sample;
    offerSample(index, sample);
}

static void reopenClosedSockets(DWORD now)
{
    for (int i = 0; i < process.receiverSourceCount; ++i) {
        ReceiverSource& source = process.receiverSources[i];
        if (source.failed || source.row->kind == SOURCE_POLLED || source.socket != INVALID_SOCKET)
            continue;
        if (elapsed(source.closedAt, now) < RECEIVER_REOPEN_MS)
            continue;
        if (openSourceSocket(source)) {
            source.asked = false;
            source.heard = false;
        } else {
            source.closedAt = now;  // tried again a second later
        }
    }
}

// Linux: standard error, at once. Windows: the status line shows it a few
// seconds; never a box, which would hold up the receiver.
static void tellUser(const WCHAR* note)
{
#ifdef _WIN32
    if (WaitForSingleObject(process.rpmLock, INFINITE) != WAIT_OBJECT_0)
        return;
    lstrcpynW(process.receiverNote, note, sizeof(process.receiverNote) / sizeof(WCHAR));
    process.receiverNoteNew = true;
    ReleaseMutex(process.rpmLock);
#else
    char text[256];
    size_t i = 0;
    for (; note[i] && i + 1 < sizeof(text); ++i)
        text[i] = note[i] < 0x80 ? (char)note[i] : '?';
    text[i] = 0;
    StandinNoteOnStandardError(text);
#endif
}

// A shared-memory game asked for by name whose mappings are not there after
// a while is named, with what to do. Not with auto: every game but the one
// being driven is missing then, and that is no news.
static void noteMissingMapping(ReceiverSource& source, DWORD now)
{
    SharedMemoryGame game = source.row->mapped;
    if (game == SHARED_MEMORY_GAMES || process.options.telemetry == TELEMETRY_AUTO)
        return;
    if (!mappingWaitNoteDue(source.mappingWait, sharedMemoryGameIsOpen(game), now))
        return;
    WCHAR note[256];
    formatWaitingNote(game, note);
    tellUser(note);
}

// About every POLL_INTERVAL_MS, however many datagrams wake the receiver meanwhile.
static void pollSources(DWORD now, DWORD& polledAt)
{
    if (elapsed(polledAt, now) < POLL_INTERVAL_MS)
        return;
    polledAt = now;
    for (int i = 0; i < process.receiverSourceCount; ++i) {
        ReceiverSource& source = process.receiverSources[i];
        if (source.row->kind != SOURCE_POLLED || !source.row->poll)
            continue;
        TelemetrySample sample;
        if (source.row->poll(sample)) {
            source.last = sample;
            offerSample(i, sample);
        }
        noteMissingMapping(source, now);
    }
}

static DWORD receiveWithOptions()
{
    // No socket could be had: nothing to receive, as when started plainly.
    if (!process.rpmLock)
        return (DWORD)-1;
    char buffer[RECEIVER_BUFFER_SIZE];
    DWORD polledAt = GetTickCount() - POLL_INTERVAL_MS;  // the first pass polls at once
    for (;;) {
        askQuietGames(GetTickCount());

        fd_set readable;
        FD_ZERO(&readable);
        for (int i = 0; i < process.receiverSourceCount; ++i) {
            if (process.receiverSources[i].socket != INVALID_SOCKET)
                FD_SET(process.receiverSources[i].socket, &readable);
        }
        DWORD wait = nextTimeout(GetTickCount(), polledAt);
        if (readable.fd_count == 0) {
            // Nothing to wait on (the sockets are being opened again, or only polled sources).
            Sleep(wait == INFINITE ? RECEIVER_REOPEN_MS : wait);
        } else {
            timeval timeout = {(long)(wait / 1000), (long)(wait % 1000) * 1000};
            int ready = select(0, &readable, nullptr, nullptr, wait == INFINITE ? nullptr : &timeout);
            if (ready == SOCKET_ERROR) {
                // Not expected with open sockets; a pause keeps a failing select from spinning.
                Sleep(RECEIVER_REOPEN_MS);
            }
            DWORD now = GetTickCount();
            for (int i = 0; ready > 0 && i < process.receiverSourceCount; ++i) {
                ReceiverSource& source = process.receiverSources[i];
                if (source.socket != INVALID_SOCKET && FD_ISSET(source.socket, &readable))
                    receiveOne(i, buffer, now);
            }
        }
        pollSources(GetTickCount(), polledAt);
        reopenClosedSockets(GetTickCount());

        if (stopRequested()) {
            for (int i = 0; i < process.receiverSourceCount; ++i) {
                ReceiverSource& source = process.receiverSources[i];
                if (source.socket != INVALID_SOCKET)
                    closesocket(source.socket);
                source.socket = INVALID_SOCKET;
            }
            process.receiveSocket = INVALID_SOCKET;
            closeSharedMemorySources();
            return (DWORD)WSACleanup();
        }
    }
}

DWORD WINAPI receiverThread(LPVOID unused)
{
    (void)unused;
    return process.options.given ? receiveWithOptions() : receivePlainly();
}

void sayGoodbyeToGames()
{
    if (!process.options.given)
        return;
    for (int i = 0; i < process.receiverSourceCount; ++i) {
        const ReceiverSource& source = process.receiverSources[i];
        const GameServerTalk* talk = source.row->talk;
        if (talk && source.answered && source.socket != INVALID_SOCKET)
            sendToGame(source, talk->goodbye, talk->goodbyeLength);
    }
}
