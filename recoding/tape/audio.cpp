#include "tape/audio.h"

#include "names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace sumpleks::tape::audio {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
std::uint32_t get16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

}  // namespace

double defaultBaud(const MachineInfo& machine) noexcept {
    const TapeSound& s = machine.sound;
    return static_cast<double>(s.clockNum) / s.clockDen / (s.firstHalf + s.secondHalf);
}

namespace {

// Where the writer puts its edges: time in cycles of a clock of num / den Hz
// (the machine's CPU, or for another speed a clock that makes the bit's two
// halves as many cycles as they are on the machine, so that they keep their
// proportion), rounded to the nearest sample.
struct Grid {
    std::uint64_t num, den, rate;
    Grid(const TapeSound& s, const WriteOptions& options)
        : num(options.baud ? static_cast<std::uint64_t>(options.baud) * (s.firstHalf + s.secondHalf) : s.clockNum),
          den(options.baud ? 1 : s.clockDen),
          rate(options.rate) {}
    std::uint64_t sampleAt(std::uint64_t cycles) const { return (cycles * rate * den + num / 2) / num; }
};

// The monitor's reading of a recording on the sample grid, in seconds.
struct Reading {
    double boundary, earliest;  // a bit's boundary comes up to boundary after its middle; the sample from earliest
    double next, latest;        // the next middle as soon as next; the monitor done with the bit at latest
    double baud;
    bool reads() const { return boundary < earliest && next > latest; }
};

Reading reading(const MachineInfo& machine, const WriteOptions& options) {
    const TapeSound& s = machine.sound;
    const double clock = static_cast<double>(s.clockNum) / s.clockDen;  // cycles a second
    const double own = defaultBaud(machine), baud = options.baud ? options.baud : own;
    const double sample = s.sampleAfter * own / baud;  // cycles after the change it sees
    // The intervals the grid gives, over every phase of a bit against it (the
    // phases repeat after num / gcd(bit, num) bits).
    const Grid grid(s, options);
    const std::uint64_t bit = s.firstHalf + s.secondHalf;
    const std::uint64_t phases =
        std::min<std::uint64_t>(grid.num / std::gcd(bit * grid.rate * grid.den, grid.num), 1u << 20);
    std::uint64_t longest = 0, shortest = UINT64_MAX;
    for (std::uint64_t i = 0, at = 0; i < phases; ++i, at += bit) {
        const std::uint64_t middle = grid.sampleAt(at + s.firstHalf);
        longest = std::max(longest, grid.sampleAt(at + bit) - middle);
        shortest = std::min(shortest, grid.sampleAt(at + bit + s.firstHalf) - middle);
    }
    const double rate = options.rate;
    return {static_cast<double>(longest) / rate, (sample + s.pollMin) / clock, static_cast<double>(shortest) / rate,
            (sample + s.pollMax + s.byteGap) / clock, baud};
}

}  // namespace

Message unreadable(const MachineInfo& machine, const WriteOptions& options) {
    const Reading r = reading(machine, options);
    if (r.reads()) return {};
    const auto us = [](double seconds) { return static_cast<std::uint64_t>(std::lround(seconds * 1e6)); };
    const Message why = r.boundary >= r.earliest
                            ? Message("wav.late-boundary", {{"boundary", us(r.boundary)}, {"earliest", us(r.earliest)}})
                            : Message("wav.early-middle", {{"next", us(r.next)}, {"latest", us(r.latest)}});
    ListArg can{{}, false};
    for (const std::uint32_t rate : kRates)
        if (reading(machine, {rate, options.baud}).reads()) can.names.push_back(std::to_string(rate));
    std::vector<std::pair<std::string_view, Arg>> args{{"machine", std::string(machine.russian)},
                                                       {"rate", std::uint64_t(options.rate)},
                                                       {"baud", static_cast<std::uint64_t>(std::lround(r.baud))},
                                                       {"why", why.nested()}};
    if (can.names.empty()) return Message("wav.unreadable", std::move(args));
    args.emplace_back("option", OptionArg{"rate", {}});
    args.emplace_back("rates", std::move(can));
    return Message("wav.unreadable-use", std::move(args));
}

std::vector<std::uint8_t> writeWav(const MachineInfo& machine, std::span<const std::uint8_t> file,
                                   const WriteOptions& options) {
    const TapeSound& s = machine.sound;
    const Grid grid(s, options);
    const std::size_t silence = static_cast<std::size_t>(kSilenceSeconds * static_cast<double>(options.rate));

    std::vector<std::uint8_t> bytes(s.leader, 0x00);
    bytes.push_back(kSync);
    bytes.insert(bytes.end(), file.begin(), file.end());
    const std::uint64_t cycles = static_cast<std::uint64_t>(bytes.size()) * 8 * (s.firstHalf + s.secondHalf);
    const std::size_t size = 2 * silence + static_cast<std::size_t>(grid.sampleAt(cycles));

    std::vector<std::uint8_t> out;
    out.reserve(44 + size + 1);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, static_cast<std::uint32_t>(36 + size + (size & 1)));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, options.rate);
    put32(out, options.rate);  // bytes a second
    put16(out, 1);             // bytes a frame
    put16(out, 8);             // bits a sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, static_cast<std::uint32_t>(size));
    out.insert(out.end(), silence, kSilence);
    std::uint64_t at = 0;
    std::size_t written = 0;
    const auto level = [&](bool high, std::uint64_t until) {
        const std::size_t end = static_cast<std::size_t>(grid.sampleAt(until));
        out.insert(out.end(), end - written, high ? kHigh : kLow);
        written = end;
    };
    for (const std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool value = (byte >> bit) & 1;
            const bool first = s.bitFirst ? value : !value;
            level(first, at += s.firstHalf);
            level(!first, at += s.secondHalf);
        }
    }
    out.insert(out.end(), silence, kSilence);
    if (size & 1) out.push_back(0);  // (a chunk's padding byte)
    return out;
}

// --- Reading ---------------------------------------------------------------

// One channel's signal turned into blocks. The signal is freed of any DC
// offset, sliced into two levels with a hysteresis that follows its loudness,
// and read from the times of its level changes: on the leader the changes come
// every half-bit, which gives the speed; after it, a change that comes a whole
// bit after the last mid-bit change is the next mid-bit change (the level after
// it is the bit), one half-way between is a bit boundary and is passed over.
// The bit period is followed as it drifts. The block's bytes start after the
// sync byte E6h, or 19h when the recording is inverted (as every monitor takes it).
struct Reader::Channel {
    Channel(const MachineInfo& machine, double rate)
        : machine(machine),
          rate(rate),
          smoothStep(static_cast<float>(std::min(1.0, 1.0 - std::exp(-2.0 * 3.14159265358979 * 5000.0 / rate)))),
          peakDecay(static_cast<float>(std::exp(-1.0 / (0.05 * rate)))),
          meanStep(static_cast<float>(1.0 / (0.01 * rate))),
          levels(std::size_t{1} << 14, 0.0f),
          window(2 * std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(rate * 0.00012))), 0.0f) {}

    const MachineInfo& machine;
    const double rate;
    const float smoothStep, peakDecay, meanStep;
    std::vector<Found> found;

    // The signal.
    float smooth = 0, peak = 0, typical = 0;  // the largest step of the last 50 ms, and the usual height of those taken
    std::vector<float> levels;                // the last smoothed samples less their mean over 10 ms, a ring
    float mean = 0;
    std::vector<float> window;   // the last 2k smoothed samples, a ring
    std::size_t at = 0;          // where the oldest of them is
    float newer = 0, older = 0;  // the sums of the last k and of the k before
    float lastStep = 0;
    int rising = 0;                               // inside a step: its direction
    float top = 0, beforeTop = 0, afterTop = -1;  // its highest point, and the steps either side of it
    double topAt = 0;
    int level = 0;            // the level after the last change: +1, -1, or 0 before the first
    std::uint64_t index = 0;  // the sample being read

    // The level changes.
    enum class State { Leader, Sync, Data, TrailerSync };
    State state = State::Leader;
    double lastEdge = 0, interval = 0;  // on the leader: the last change, and the mean interval between changes
    int steady = 0;                     // changes in a row at the same interval
    double leaderStart = 0;
    double leaderSeen = -1;  // where the last leader found starts, in samples (-1: none yet)
    double period = 0;       // samples a bit
    double midBit = 0;       // the last mid-bit change
    unsigned bitsSinceLeader = 0;
    std::uint32_t shift = 0;  // bits as they come, the last one lowest
    bool inverted = false;
    unsigned byteBits = 0;
    std::vector<std::uint8_t> bytes;
    std::size_t wanted = 0;    // bytes of the block up to its trailer, once its addresses are read
    unsigned trailerBits = 0;  // bits searched for the sync before the checksum
    double doubtAt = -1;       // the first bit of the block not read for certain (-1: none)
    unsigned boundaries = 0;   // changes passed over since the last mid-bit change

    // Each sample: smoothed (a low-pass at 5 kHz takes the hiss off), then
    // the level changes are found as steps: the difference of the mean of the
    // last k samples and of the k before them (k about 0.12 ms) peaks where the
    // level changes fast, whatever the level itself does. So a DC offset, and
    // the slow fall of a level through a line that does not pass its lowest
    // tones (which crosses zero half-way through a long half-bit), pass
    // unnoticed, while noise is averaged over 2k samples. A step counts when it
    // is more than 45 % of the largest of the last 50 ms and of the usual
    // (so that a line that rings after a change, and clipping that flattens its
    // tops, give no steps of their own).
    void sample(float x) {
        smooth += (x - smooth) * smoothStep;
        const std::size_t k = window.size() / 2;
        const float leaving = window[at], middle = window[(at + k) % window.size()];
        window[at] = smooth;
        at = (at + 1) % window.size();
        newer += smooth - middle;
        older += middle - leaving;
        const float step = (newer - older) / static_cast<float>(k);
        mean += (smooth - mean) * meanStep;
        levels[index % levels.size()] = smooth - mean;
        peak = std::max(std::fabs(step), peak * peakDecay);
        const float threshold = std::max(std::max(0.45f * peak, 0.45f * typical), 0.004f);
        const int sign = step > threshold ? 1 : step < -threshold ? -1 : 0;
        if (sign != 0 && sign != level && (rising == 0 || sign == rising)) {
            // Inside a step: follow it to its highest point.
            if (rising == 0 || std::fabs(step) > std::fabs(top)) {
                rising = sign;
                top = step;
                topAt = static_cast<double>(index);
                beforeTop = lastStep;
                afterTop = -1;
            } else if (afterTop < 0) {
                afterTop = std::fabs(step);
            }
        } else if (rising != 0) {
            // Past it: its time is the top of a parabola through the samples around its highest point.
            if (afterTop < 0) afterTop = std::fabs(step);
            const double a = std::fabs(beforeTop), b = std::fabs(top), c = afterTop;
            const double bend = a - 2 * b + c;
            const double offset = bend < 0 ? std::clamp(0.5 * (a - c) / bend, -0.5, 0.5) : 0.0;
            level = rising;
            rising = 0;
            typical += (static_cast<float>(b) - typical) * 0.05f;
            // (The differences peak k - 1 samples after the change, which lies between two samples.)
            edge(topAt + offset - static_cast<double>(k) + 0.5);
        }
        lastStep = step;
        ++index;
    }

    double seconds(double samples) const { return samples / rate; }

    void restart() {
        state = State::Leader;
        steady = 0;
        interval = 0;
        bytes.clear();
    }

    void edge(double t) {
        if (state == State::Leader) {
            leaderEdge(t);
            return;
        }
        const double d = t - midBit;
        if (d < 0.75 * period) {
            // A bit boundary. Under a quarter bit, or a second one in the
            // same bit, it is noise crossing back: the bit is read all the
            // same, but not for certain.
            if (d < 0.25 * period || ++boundaries > 1) doubt(midBit);
            return;
        }
        boundaries = 0;
        if (d < 1.25 * period) {
            period += 0.05 * (d - period);
            midBit = t;
            bit(level > 0);
            return;
        }
        // Three halves: on the leader, the boundaries were taken for the
        // middles; the first bit of the sync byte puts that right.
        if (state == State::Sync && d < 1.75 * period) {
            midBit = t;
            bit(level > 0);
            return;
        }
        // Two or three bits on: a mid-bit change was missed (noise, a dropout).
        // Each missed bit is the level a quarter of a bit after its middle.
        const double bits = d / period;
        const long whole = std::lround(bits);
        if (state != State::Sync && (whole == 2 || whole == 3) && std::fabs(bits - static_cast<double>(whole)) < 0.3) {
            doubt(midBit);
            for (long j = 1; j < whole; ++j) {
                const double at = midBit + (static_cast<double>(j) + 0.25) * d / static_cast<double>(whole);
                bit(levels[static_cast<std::size_t>(std::max(0.0, at)) % levels.size()] > 0);
                if (state == State::Leader) return;  // (the block ended with it)
            }
            midBit = t;
            bit(level > 0);
            return;
        }
        lost(midBit);
        leaderEdge(t);
    }

    void leaderEdge(double t) {
        const double d = t - lastEdge;
        lastEdge = t;
        // Half-bits of 2 samples at least (8 kHz at 2000 bits a second), of 20 ms at most.
        if (d < 1.5 || d > 0.02 * rate) {
            steady = 0;
            interval = 0;
            return;
        }
        if (interval > 0 && std::fabs(d - interval) < 0.25 * interval + 1.0) {  // (and a sample for the grid)
            interval += 0.1 * (d - interval);
            if (steady == 0) leaderStart = std::max(0.0, t - 2 * d);  // (a recording may start with its leader)
            if (++steady >= 64 && state == State::Leader) {
                state = State::Sync;
                leaderSeen = leaderStart;
                period = 2 * interval;
                midBit = t;
                bitsSinceLeader = 0;
                shift = 0;
            }
        } else {
            interval = d;
            steady = 0;
        }
    }

    void bit(bool value) {
        shift = (shift << 1 | (value ? 1u : 0u)) & 0xFF;
        if (state == State::Sync) {
            if (++bitsSinceLeader < 16 || (shift != kSync && shift != kSyncInverted)) return;
            inverted = shift == kSyncInverted;
            state = State::Data;
            byteBits = 0;
            bytes.clear();
            wanted = 4;
            doubtAt = -1;
            boundaries = 0;
            return;
        }
        if (state == State::TrailerSync) {
            if (shift == (inverted ? kSyncInverted : kSync)) {
                state = State::Data;
                byteBits = 0;
                wanted = bytes.size() + 2;
            } else if (++trailerBits > 64) {
                // The bits go on where the monitor would find the sync before
                // the checksum: the addresses were misread, or this is no block
                // of this machine. (A block that ends with its data is followed
                // by the end of the signal instead.)
                lost(midBit,
                     Message("wav.signal-goes-on", {{"seconds", seconds(midBit)},
                                                    {"start", hexAddress(static_cast<std::uint16_t>(address(0)))},
                                                    {"end", hexAddress(static_cast<std::uint16_t>(address(2)))}}));
            }
            return;
        }
        if (++byteBits < 8) return;
        byteBits = 0;
        bytes.push_back(static_cast<std::uint8_t>(shift ^ (inverted ? 0xFF : 0x00)));
        if (bytes.size() == 4) {
            const unsigned start = address(0), end = address(2);
            if (end < start) {
                lost(midBit,
                     Message("wav.addresses-wrong", {{"end", hexAddress(static_cast<std::uint16_t>(end))},
                                                     {"start", hexAddress(static_cast<std::uint16_t>(start))}}));
                return;
            }
            wanted = 4 + (end - start + 1);
            if (machine.layout == TapeLayout::Mikrosha || machine.layout == TapeLayout::Specialist) wanted += 2;
        }
        if (bytes.size() < wanted) return;
        if (bytes.size() == 4 + blockSize() &&
            (machine.layout == TapeLayout::Rk || machine.layout == TapeLayout::Partner)) {
            state = State::TrailerSync;  // the monitor looks for the sync again before the checksum
            trailerBits = 0;
            shift = 0;  // (as the monitor, from an empty register: the data's bits are no part of it)
            return;
        }
        complete(midBit + period / 2);
    }

    // The block's start (at 0) or end (at 2) address, as the machine's layout stores it.
    unsigned address(std::size_t at) const { return tape::address(machine, &bytes[at]); }
    std::size_t blockSize() const { return address(2) - address(0) + 1; }

    // The block as its tape file holds it: for the layouts with a sync before
    // the checksum, the zeros and E6h the file keeps there.
    std::vector<std::uint8_t> file() const {
        const std::size_t body = bytes.size() >= 4 ? std::min(bytes.size(), 4 + blockSize()) : bytes.size();
        std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(body));
        if (bytes.size() > body) {
            appendTrailerSync(out, machine);
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(4 + blockSize()), bytes.end());
        }
        return out;
    }

    void complete(double end) {
        Found f;
        f.file = file();
        f.leader = seconds(leaderStart);
        f.end = seconds(end);
        f.baud = rate / period;
        f.block = read(machine, f.file);
        // With no checksum to confirm them, bytes read from edges that do not
        // add up are not certain.
        if (f.block.unchecked && doubtAt >= 0) f.lost = Message("wav.doubtful-bit", {{"seconds", seconds(doubtAt)}});
        found.push_back(std::move(f));
        restart();
    }

    // A bit read from edges that do not add up: the block needs its checksum.
    void doubt(double t) {
        if (doubtAt < 0 && (state == State::Data || state == State::TrailerSync)) doubtAt = t;
    }

    // The signal ended inside a block (at samples t): the block as far as it
    // came, with why it ends there. A block that ends after its data, where the
    // machine's files may end so, is whole.
    void lost(double t, Message why = {}) {
        if (state == State::Leader || state == State::Sync) {
            restart();
            return;
        }
        if (why.empty() && machine.checksumOptional && bytes.size() >= 4 && bytes.size() == 4 + blockSize()) {
            complete(t);  // (the machine's files may end with their data)
            return;
        }
        Found f;
        f.file = file();
        f.leader = seconds(leaderStart);
        f.end = seconds(t);
        f.baud = rate / period;
        if (bytes.size() >= 4) {  // (the addresses, for the list of what the recording holds)
            f.block.start = static_cast<std::uint16_t>(address(0));
            f.block.end = static_cast<std::uint16_t>(address(2));
        }
        const Message into = bytes.size() < 4 ? Message("wav.in-addresses")
                                              : Message("wav.into-block", {{"n", std::uint64_t(bytes.size() - 4)}});
        f.lost = !why.empty() ? std::move(why)
                              : Message(ended ? "wav.recording-ends" : "wav.signal-lost",
                                        {{"seconds", seconds(t)}, {"into", into.nested()}});
        found.push_back(std::move(f));
        restart();
    }

    void finish() {
        ended = true;
        if (state == State::Data || state == State::TrailerSync) lost(static_cast<double>(index));
    }
    bool ended = false;  // the recording has ended
};

Reader::Reader(const MachineInfo& machine) : machine_(machine) {}

Reader::Reader(const MachineInfo& machine, std::uint32_t rate) : machine_(machine), inData_(true), rate_(rate) {
    decoders_.push_back(std::make_unique<Channel>(machine_, rate_));
}

Reader::~Reader() = default;

double Reader::seconds() const { return decoders_.empty() ? 0 : static_cast<double>(decoders_.front()->index) / rate_; }

void Reader::samples(const float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) decoders_.front()->sample(x[i]);
    gather(false);
}

namespace {

bool overlap(const Found& a, const Found& b) { return a.leader < b.end && b.leader < a.end; }

}  // namespace

void Reader::gather(bool atEnd) {
    const auto given = [&](const Found& f) {
        return std::any_of(blocks_.rbegin(), blocks_.rend(), [&](const Found& g) { return overlap(f, g); });
    };
    // Unsound blocks that no other channel can read better any more: the one
    // of them read furthest. Those before `before` seconds, or all.
    const auto release = [&](double before) {
        while (!waiting_.empty()) {
            auto first = std::min_element(waiting_.begin(), waiting_.end(),
                                          [](const Found& a, const Found& b) { return a.leader < b.leader; });
            if (!(first->end < before)) break;
            Found f = std::move(*first);
            waiting_.erase(first);
            for (auto w = waiting_.begin(); w != waiting_.end();) {
                if (!overlap(f, *w)) {
                    ++w;
                    continue;
                }
                if (w->file.size() > f.file.size()) f = std::move(*w);
                w = waiting_.erase(w);
            }
            if (!given(f)) blocks_.push_back(std::move(f));
        }
    };
    for (auto& d : decoders_) {
        for (Found& f : d->found) {
            if (given(f)) continue;
            if (!f.sound()) {
                waiting_.push_back(f);
                continue;
            }
            std::erase_if(waiting_, [&](const Found& w) { return overlap(f, w); });
            release(f.leader);
            blocks_.push_back(f);
        }
        d->found.clear();  // (kept in blocks_ or waiting_)
    }
    double slowest = seconds();
    for (const auto& d : decoders_) slowest = std::min(slowest, d->seconds(static_cast<double>(d->index)));
    release(atEnd ? HUGE_VAL : decoders_.size() == 1 ? slowest : slowest - 1.0);
}

std::vector<Found> Reader::take() {
    std::vector<Found> out(blocks_.begin() + static_cast<std::ptrdiff_t>(taken_), blocks_.end());
    taken_ = blocks_.size();
    return out;
}

bool Reader::header() {
    // RIFF, its size, WAVE, then chunks: "fmt " before "data". Read again from
    // the start as the head grows, until the samples begin.
    if (head_.size() < 12) return true;
    if (!isRecording(head_.data(), head_.size())) {
        error_ = Message("wav.not-wav");
        return false;
    }
    std::size_t at = 12;
    bool format = false;
    while (at + 8 <= head_.size()) {
        const std::uint32_t size = get32(head_.data() + at + 4);
        const std::uint8_t* id = head_.data() + at;
        if (std::memcmp(id, "data", 4) == 0) {
            if (!format) {
                error_ = Message("wav.samples-before-format");
                return false;
            }
            inData_ = true;
            for (unsigned c = 0; c < channels_; ++c) decoders_.push_back(std::make_unique<Channel>(machine_, rate_));
            dataLeft_ =
                size == 0 || size == 0xFFFFFFFF ? UINT64_MAX : size;  // (0 or FFFFFFFFh: written as it streamed)
            const std::vector<std::uint8_t> rest(head_.begin() + static_cast<std::ptrdiff_t>(at + 8), head_.end());
            head_.clear();
            head_.shrink_to_fit();
            samples(rest.data(), rest.size());
            return true;
        }
        const std::size_t next = at + 8 + size + (size & 1);
        if (std::memcmp(id, "fmt ", 4) == 0 && !format) {
            if (head_.size() < at + 8 + std::min<std::uint32_t>(size, 40)) return true;  // wait for the rest
            if (size < 16) {
                error_ = Message("wav.format-cut");
                return false;
            }
            const std::uint8_t* f = id + 8;
            std::uint32_t tag = get16(f);
            if (tag == 0xFFFE && size >= 40)
                tag = get16(f + 24);  // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes
            channels_ = get16(f + 2);
            rate_ = get32(f + 4);
            const unsigned bits = get16(f + 14), align = get16(f + 12);
            if (tag != 1) {
                error_ = Message("wav.not-pcm", {{"tag", std::uint64_t(tag)}});
                return false;
            }
            if (bits != 8 && bits != 16 && bits != 24) {
                error_ = Message("wav.bits", {{"bits", std::uint64_t(bits)}});
                return false;
            }
            if (channels_ != 1 && channels_ != 2) {
                error_ = Message("wav.channels", {{"n", std::uint64_t(channels_)}});
                return false;
            }
            if (rate_ < 8000 || rate_ > 96000) {
                error_ = Message("wav.rate", {{"rate", std::uint64_t(rate_)}});
                return false;
            }
            bytesPerSample_ = bits / 8;
            if (align != channels_ * bytesPerSample_) {
                error_ = Message("wav.frame", {{"align", std::uint64_t(align)},
                                               {"channels", std::uint64_t(channels_)},
                                               {"bits", std::uint64_t(bits)}});
                return false;
            }
            format = true;
        }
        if (next > (std::size_t{1} << 20)) {
            error_ = Message("wav.no-samples");
            return false;
        }
        at = next;
    }
    return true;
}

bool Reader::feed(const std::uint8_t* data, std::size_t n) {
    if (!error_.empty()) return false;
    if (inData_) {
        samples(data, n);
        return true;
    }
    head_.insert(head_.end(), data, data + n);
    return header() && error_.empty();
}

void Reader::samples(const std::uint8_t* data, std::size_t n) {
    if (dataLeft_ != UINT64_MAX) {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, dataLeft_));
        dataLeft_ -= n;
    }
    const std::size_t frame = channels_ * bytesPerSample_;
    const auto take = [&](const std::uint8_t* p) {
        for (unsigned c = 0; c < channels_; ++c, p += bytesPerSample_) {
            float x;
            if (bytesPerSample_ == 1) {
                x = (static_cast<float>(p[0]) - 128.0f) / 128.0f;
            } else if (bytesPerSample_ == 2) {
                x = static_cast<float>(static_cast<std::int16_t>(get16(p))) / 32768.0f;
            } else {
                const std::int32_t v =
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
                x = static_cast<float>(v) / 8388608.0f;
            }
            decoders_[c]->sample(x);
        }
    };
    std::size_t i = 0;
    if (n == 0) return;
    if (partialSize_ > 0) {
        const std::size_t more = std::min(frame - partialSize_, n);
        std::memcpy(partial_ + partialSize_, data, more);
        partialSize_ += more;
        i = more;
        if (partialSize_ < frame) return;
        take(partial_);
        partialSize_ = 0;
    }
    for (; i + frame <= n; i += frame) take(data + i);
    if (n > i) std::memcpy(partial_, data + i, n - i);  // (an empty piece may have no bytes at all)
    partialSize_ = n - i;
    gather(false);
}

bool isRecording(const std::uint8_t* head, std::size_t n) {
    return n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool isRecordingName(std::string_view name) {
    return name.size() > 4 && sameName(name.substr(name.size() - 4), ".wav");
}

bool Reader::finish() {
    if (!error_.empty()) return false;
    if (!inData_) {
        error_ = Message(head_.size() < 12 ? "wav.not-wav" : "wav.ends-before-samples");
        return false;
    }
    for (auto& d : decoders_) d->finish();
    gather(true);
    return true;
}

Message Reader::nothingFound() const {
    for (const auto& d : decoders_)
        if (d->leaderSeen >= 0) return Message("wav.no-sync", {{"seconds", d->seconds(d->leaderSeen)}});
    return Message("wav.no-leader", {{"machine", std::string(machine_.russian)}, {"seconds", seconds()}});
}

}  // namespace sumpleks::tape::audio
