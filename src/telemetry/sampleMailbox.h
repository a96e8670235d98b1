// The samples on their way from the receiver thread to the update thread,
// each with its own arrival time, in the order they arrived: the red-line
// learner takes every one of them, however late a cycle runs, while the
// lights take only the newest. The caller holds the lock both threads share.
#pragma once

#include "platform.h"

#include "telemetry/telemetrySample.h"

// Over a second of LFS at 100 Hz, or of F1's two packet kinds at 60 Hz: a
// cycle held up that long still learns from everything. When full the
// oldest sample makes room, and is counted.
const int MAILBOX_SAMPLES = 128;

struct MailedSample {
    TelemetrySample sample;
    DWORD receivedAt = 0;
};

struct SampleMailbox {
    MailedSample samples[MAILBOX_SAMPLES];
    int first = 0;  // the oldest
    int count = 0;
    DWORD dropped = 0;  // samples that made room for newer ones before a cycle took them
};

void mailSample(SampleMailbox& mailbox, const TelemetrySample& sample, DWORD receivedAt);

// Moves every sample waiting into `into`, oldest first; returns how many.
int takeMailedSamples(SampleMailbox& mailbox, MailedSample (&into)[MAILBOX_SAMPLES]);
