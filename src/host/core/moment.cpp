/*
 * Reads a moment typed as text and turns it into a frame number. read_moment() either sets the
 * moment or returns the reason it cannot, and parse_moment() puts the option and the accepted
 * forms before that reason. moment_frame() needs the run's speed only for a moment in
 * milliseconds, as a frame number stands as it is.
 */
#include "host/core/moment.h"

#include "host/core/command_line.h"

namespace gloamwick::host {
namespace {

constexpr std::uint64_t most = 100'000'000;  // seconds or frames
constexpr std::uint64_t demo_ticks_per_second = 50;

bool all_digits(const std::string& text) {
    // An empty part counts as bad, which refuses "83.", ":30" and "1:".
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Why `text` is not a moment, or "" with `moment` set.
std::string read_moment(const std::string& text, Moment& moment) {
    const std::string quoted = "'" + text + "'";
    if (text.empty()) return "nothing was given";
    if (text.back() == 'f') {
        const auto frame = parse_whole_number(text.substr(0, text.size() - 1), 0, most);
        if (!frame) return quoted + " is not a frame number from 0 to 100000000 and f";
        moment = {Moment::Unit::frame, *frame};
        return {};
    }
    std::string whole = text;
    std::uint64_t milliseconds = 0;
    // The fraction comes off first, so that seconds and m:ss share the code for it. A second point
    // stays in the fraction and fails the digit check.
    if (const std::size_t point = text.find('.'); point != std::string::npos) {
        const std::string fraction = text.substr(point + 1);
        if (!all_digits(fraction) || fraction.size() > 3)
            return quoted + " needs 1 to 3 digits after the point";
        whole = text.substr(0, point);
        // The first digit is worth 100 ms: "5" gives 500 and "04" gives 40.
        std::uint64_t scale = 100;
        for (const char c : fraction) {
            milliseconds += static_cast<std::uint64_t>(c - '0') * scale;
            scale /= 10;
        }
    }
    std::uint64_t seconds = 0;
    if (const std::size_t colon = whole.find(':'); colon != std::string::npos) {
        const std::string minutes_text = whole.substr(0, colon), seconds_text = whole.substr(colon + 1);
        if (!all_digits(minutes_text) || !all_digits(seconds_text)) return quoted + " is none of these";
        if (seconds_text.size() != 2) return quoted + " needs two digits of seconds after the colon";
        // This bound, 1,666,666, keeps the product below small, but the seconds can still carry
        // the sum past the limit, hence the later check.
        const auto minutes = parse_whole_number(minutes_text, 0, most / 60);
        if (!minutes) return quoted + " is beyond 100000000 seconds";
        seconds = *minutes * 60 + static_cast<std::uint64_t>((seconds_text[0] - '0') * 10 + (seconds_text[1] - '0'));
        if (seconds_text[0] > '5') return quoted + " has more than 59 seconds after the colon";
    } else {
        if (!all_digits(whole)) return quoted + " is none of these";
        const auto value = parse_whole_number(whole, 0, most);
        if (!value) return quoted + " is beyond 100000000 seconds";
        seconds = *value;
    }
    // The limit itself is allowed: "1666666:40" passes, "1666666:41" and "1666666:40.001" do not.
    if (seconds > most || (seconds == most && milliseconds > 0)) return quoted + " is beyond 100000000 seconds";
    moment = {Moment::Unit::milliseconds, seconds * 1000 + milliseconds};
    return {};
}

}  // namespace

std::optional<Moment> parse_moment(const std::string& option, const std::string& text, std::string& problem) {
    Moment moment;
    const std::string why = read_moment(text, moment);
    // An empty reason means success; `problem` is then left as it was.
    if (why.empty()) return moment;
    problem = option + " takes a moment as m:ss or seconds (such as 1:23, 83 or 83.5) or a frame as 4150f; " + why;
    return std::nullopt;
}

std::uint64_t moment_frame(const Moment& moment, const MachineSpeed& speed) {
    if (moment.unit == Moment::Unit::frame) return moment.value;
    const std::uint64_t rate =
        speed.kind == MachineSpeed::Kind::frames_per_second ? speed.frames_per_second : demo_ticks_per_second;
    // Multiplying before dividing keeps the fraction: 83.5 s at 50 a second is 83,500 x 50 / 1000
    // = frame 4175. The largest moment parsed, 10^11 ms, at 10,000 frames a second gives 10^15,
    // well within 64 bits.
    return moment.value * rate / 1000;
}

}  // namespace gloamwick::host
