/*
 * A fixed ring of samples. mailSample appends at first+count and drops the oldest when full;
 * takeMailedSamples drains the ring in order and resets it.
 */
#include "telemetry/sampleMailbox.h"

void mailSample(SampleMailbox& mailbox, const TelemetrySample& sample, DWORD receivedAt)
{
    // When full, first 5 becomes 6 and count 127, so the new sample lands at (6+127)%128 = 5, the
    // dropped sample's slot.
    if (mailbox.count == MAILBOX_SAMPLES) {
        mailbox.first = (mailbox.first + 1) % MAILBOX_SAMPLES;
        mailbox.count--;
        mailbox.dropped++;
    }
    MailedSample& place = mailbox.samples[(mailbox.first + mailbox.count) % MAILBOX_SAMPLES];
    place.sample = sample;
    place.receivedAt = receivedAt;
    mailbox.count++;
}

int takeMailedSamples(SampleMailbox& mailbox, MailedSample (&into)[MAILBOX_SAMPLES])
{
    int taken = mailbox.count;
    for (int i = 0; i < taken; ++i)
        into[i] = mailbox.samples[(mailbox.first + i) % MAILBOX_SAMPLES];
    mailbox.first = 0;
    mailbox.count = 0;
    return taken;
}
