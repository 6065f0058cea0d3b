// The emulated PC: one object that owns every device, wires them to the port bus and
// keeps the machine's virtual time. The demo reaches hardware and firmware only through
// this interface, by ports and memory as a DOS program does; hosts drive its time.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "pc/dos_bios.h"
#include "pc/gf1.h"
#include "pc/keyboard.h"
#include "pc/low_memory.h"
#include "pc/machine_time.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/port_bus.h"
#include "pc/vga.h"

namespace gloamwick::pc {

struct PcConfig {
    // I/O base of the GF1 card (2X0: 0x210 to 0x260 are the bases a program probes); no
    // value means the machine has no card.
    std::optional<std::uint16_t> card_base = 0x240;
    // Card memory fitted, at most 1 MB.
    std::uint32_t card_memory_bytes = 1u << 20;
};

// A device whose state moves with time (the sound card renders its output up to a moment).
class TimedDevice {
public:
    virtual ~TimedDevice() = default;
    virtual void run_until(PitClock time) = 0;
};

// A routine of the running program, entered through the interrupt vector table.
using Routine = std::function<void()>;

class Pc {
public:
    explicit Pc(const PcConfig& config = {});
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // ---- What the program sees: ports, memory, the interrupt flag, firmware services.
    std::uint8_t in8(std::uint16_t port) { return bus_.in8(port); }
    void out8(std::uint16_t port, std::uint8_t value) { bus_.out8(port, value); }
    void out16(std::uint16_t port, std::uint16_t value) { bus_.out16(port, value); }
    std::uint8_t* video_memory() { return vga_.memory(); }  // segment A000h, 64 KB
    std::uint16_t peek16(std::uint32_t address) const { return low_memory_.read16(address); }
    void poke16(std::uint32_t address, std::uint16_t value) { low_memory_.write16(address, value); }

    // cli/sti: while interrupts are disabled no interrupt routine runs. In live mode the
    // interrupt runs on another thread, so the flag is a lock that routines also hold.
    void cli();
    void sti();
    // Runs f as one indivisible step with respect to interrupt routines (a single 16-bit
    // access to a counter the interrupt also changes).
    template <class F>
    auto atomically(F&& f) {
        std::lock_guard lock(cpu_lock_);
        return f();
    }

    // The far address at which a routine of the program lives, for the vector table.
    FarPointer code_address(Routine routine);

    void bios_set_video_mode(std::uint8_t mode) { dos_bios_.set_video_mode(mode); }
    std::uint16_t bios_read_key() { return dos_bios_.read_key(); }
    void dos_print_string(const char* text) { dos_bios_.print_string(text); }
    void dos_terminate(std::uint8_t return_code) { dos_bios_.terminate(return_code); }

    // ---- What hosts and tests see.
    PitClock now() const { return now_; }
    PitClock next_irq0_time() const { return pit_.next_irq0_time(); }
    // Advances virtual time to `time`: every IRQ0 due at or before it is delivered in order,
    // each at its own due time, and timed devices catch up before each and at the end.
    void run_until(PitClock time);
    // IRQ0s delivered (or lost) since the timer's count was last restarted by a divisor write.
    std::uint64_t irq0_since_restart() const { return irq0_since_restart_; }
    std::uint64_t irq0_total() const { return irq0_total_.load(); }
    // Blocks until more than `count` IRQ0s have been raised in total (live mode).
    void wait_for_irq0_beyond(std::uint64_t count);
    // Called just before each IRQ0 with its number since the last restart (1 = the first).
    void set_before_irq0(std::function<void(std::uint64_t)> hook) { before_irq0_ = std::move(hook); }
    void set_trace(PortTraceSink sink) { bus_.set_trace(std::move(sink)); }
    void set_key_wait(KeyWait wait) { dos_bios_.set_key_wait(std::move(wait)); }
    void add_timed_device(TimedDevice* device) { timed_devices_.push_back(device); }

    bool terminated() const { return dos_bios_.terminated(); }
    std::uint8_t return_code() const { return dos_bios_.return_code(); }

    PortBus& bus() { return bus_; }
    Vga& vga() { return vga_; }
    const Vga& vga() const { return vga_; }
    Pit& pit() { return pit_; }
    Pic& pic() { return pic_; }
    Keyboard& keyboard() { return keyboard_; }
    LowMemory& low_memory() { return low_memory_; }
    DosBios& dos_bios() { return dos_bios_; }
    const PcConfig& config() const { return config_; }
    // The sound card, or null on a machine without one.
    Gf1* card() { return card_.get(); }

private:
    void raise_irq0();
    void dispatch_irq0();

    PcConfig config_;
    VirtualTime now_{0};
    PortBus bus_{now_};
    Vga vga_;
    Pit pit_{now_};
    Pic pic_;
    Keyboard keyboard_;
    LowMemory low_memory_;
    DosBios dos_bios_{vga_, keyboard_, low_memory_, bus_};
    std::vector<TimedDevice*> timed_devices_;

    // The card renders its output as time passes.
    struct CardTime final : TimedDevice {
        Gf1* card = nullptr;
        void run_until(PitClock time) override { card->run_until(time); }
    };
    std::unique_ptr<Gf1> card_;
    CardTime card_time_;

    struct LinkedRoutine {
        FarPointer address;
        Routine routine;
    };
    std::vector<LinkedRoutine> routines_;

    std::recursive_mutex cpu_lock_;
    bool interrupts_enabled_ = true;
    std::function<void(std::uint64_t)> before_irq0_;
    std::uint64_t irq0_since_restart_ = 0;
    std::uint64_t restarts_seen_ = 0;
    std::atomic<std::uint64_t> irq0_total_{0};
    std::mutex irq0_wait_mutex_;
    std::condition_variable irq0_raised_;
    std::uint64_t unknown_vector_calls_ = 0;
};

}  // namespace gloamwick::pc
