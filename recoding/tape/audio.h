// Tape blocks as sound: WAV recordings written as each machine's monitor writes
// its blocks (a leader of zeros, the sync byte E6h, then the tape file's bytes,
// in phase encoding), and read back from any PCM recording, more tolerantly than
// the machines themselves read: the speed is measured on the leader and
// followed as it drifts, either polarity is taken, and the checksum is checked
// as the machine's monitor checks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machines.h"
#include "tape/tape.h"

namespace sumpleks::tape::audio {

// The sample rates a recording is written at; the first is the default.
inline constexpr std::array<std::uint32_t, 4> kRates = {44100, 22050, 48000, 8000};
// Silence before and after a recording, so that a player that cuts its start
// still plays the whole leader.
inline constexpr double kSilenceSeconds = 0.5;
// The levels of an 8-bit recording: silence in the middle, the two levels of
// the tape signal a little inside the full range.
inline constexpr std::uint8_t kSilence = 0x80, kHigh = 0xE0, kLow = 0x20;

// The machine's own speed, in bits a second.
double defaultBaud(const MachineInfo& machine) noexcept;

struct WriteOptions {
    std::uint32_t rate = kRates[0];
    std::uint32_t baud = 0;  // bits a second; 0: the machine's own speed
};
// The fastest speed a rate can carry: two samples a half-bit at least.
constexpr std::uint32_t fastestBaud(std::uint32_t rate) noexcept { return rate / 4; }

// Why the machine's monitor would not read a recording written with these
// options, or empty when it reads it. The edges are placed on the sample grid,
// so a half-bit of x samples lasts floor(x) or ceil(x) of them: the change at a
// bit's boundary must come before the monitor samples after the mid-bit change,
// and the next mid-bit change after it (and after the gap between two bytes).
// At another speed (--baud) the monitor is taken as told that speed: it samples
// at the same share of the bit.
Message unreadable(const MachineInfo& machine, const WriteOptions& options);

// The recording of a tape file (as write() or program() make it) as the
// machine's save command plays it: 8-bit mono PCM WAV. The edges of the
// half-bits are placed on the sample grid from their exact times, so the
// recording does not drift, whatever the rate.
std::vector<std::uint8_t> writeWav(const MachineInfo& machine, std::span<const std::uint8_t> file,
                                   const WriteOptions& options = {});

// Whether a file's name says it is a recording: it ends in .wav, in any case.
bool isRecordingName(std::string_view name);
// Whether a file's first bytes (12 or more) are a WAV recording's: RIFF, its size, WAVE.
bool isRecording(const std::uint8_t* head, std::size_t n);

// A block found in a recording.
struct Found {
    std::vector<std::uint8_t> file;  // the block as the machine's tape file holds it (what was read of it)
    double leader = 0;               // seconds: where its leader starts
    double end = 0;                  // ... and where the block ends
    double baud = 0;                 // the speed measured on its leader
    Message lost;                    // why it could not be read to its end ("the signal is lost at 12.4 s"); else empty
    Block block;                     // the file read as the machine's monitor reads it (when nothing was lost)
    bool sound() const { return lost.empty() && block.error.empty(); }
};

// Reads a WAV file as it arrives, a piece at a time: memory stays the same
// whatever its length. PCM at 8, 16 or 24 bits, mono or stereo, 8 to 96 kHz,
// plain or WAVE_FORMAT_EXTENSIBLE. Each channel is read; of a block found on
// both, the sound one (else the one read further) is taken. Or it reads
// samples as they come from a sound card (the second constructor).
class Reader {
public:
    explicit Reader(const MachineInfo& machine);
    // Mono samples from -1 to 1 at this rate, fed with samples(); no WAV header.
    Reader(const MachineInfo& machine, std::uint32_t rate);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next bytes of the file; false when it is no WAV file this reads (error() says why).
    bool feed(const std::uint8_t* data, std::size_t n);
    // At the end of the file: false when it ended before its samples (error() set).
    bool finish();
    // The next samples, for the second constructor.
    void samples(const float* x, std::size_t n);
    const Message& error() const { return error_; }
    // Seconds of the recording read so far, and blocks found so far.
    double seconds() const;
    std::size_t blocksSoFar() const { return blocks_.size(); }
    // The blocks completed since the last call, in the order they come: for
    // showing each as soon as it is read. (A block read unsound on one channel
    // waits a second for the other to read it better.)
    std::vector<Found> take();
    // All the blocks, in the order they come (complete after finish()); and,
    // when there are none, what was found instead (for the message).
    const std::vector<Found>& blocks() const { return blocks_; }
    Message nothingFound() const;

private:
    struct Channel;
    bool header();
    void samples(const std::uint8_t* data, std::size_t n);
    // Moves the blocks the channels completed into blocks_; at the end, those still waiting too.
    void gather(bool atEnd);

    const MachineInfo& machine_;
    Message error_;
    std::vector<std::uint8_t> head_;  // the file until its samples begin
    bool inData_ = false;
    std::uint64_t dataLeft_ = 0;  // bytes of samples still to come (the rest of the file when not said)
    std::uint32_t rate_ = 0;
    unsigned channels_ = 0, bytesPerSample_ = 0;
    std::uint8_t partial_[8] = {};  // a frame cut by the end of a piece
    std::size_t partialSize_ = 0;
    std::vector<std::unique_ptr<Channel>> decoders_;
    std::vector<Found> waiting_;  // unsound blocks, waiting for the other channel's reading
    std::vector<Found> blocks_;
    std::size_t taken_ = 0;  // blocks_ handed out by take()
};

}  // namespace sumpleks::tape::audio
