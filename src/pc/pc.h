// The emulated PC: one object that owns every device, wires them to the port bus and
// keeps the machine's virtual time. The program sees it only through the machine door
// (pc/machine.h, answered by machine_door.cpp); hosts and tests drive its time and look
// at its devices through the rest of this interface.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pc/cpu_lock.h"
#include "pc/dos_bios.h"
#include "pc/gf1.h"
#include "pc/keyboard.h"
#include "pc/low_memory.h"
#include "pc/machine.h"
#include "pc/machine_time.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/port_bus.h"
#include "pc/vga.h"

namespace gloamwick {

// The door's Machine on the emulated PC is the Pc itself: every door call turns into the
// Pc's own (machine_door.cpp).
class Machine {
protected:
    Machine() = default;
    ~Machine() = default;
};

}  // namespace gloamwick

namespace gloamwick::pc {

struct PcConfig {
    // I/O base of the GF1 card (2X0, from gf1::first_base to gf1::last_base); no value
    // means the machine has no card.
    std::optional<std::uint16_t> card_base = 0x240;
    // Card memory fitted, at most 1 MB.
    std::uint32_t card_memory_bytes = gf1::max_memory_bytes;
};

// A device whose state moves with time (the sound card renders its output up to a moment).
class TimedDevice {
public:
    virtual ~TimedDevice() = default;
    virtual void run_until(PitClock time) = 0;
};

class Pc final : public Machine {
public:
    explicit Pc(const PcConfig& config = {});
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // ---- What the program sees through the door: ports, memory, the interrupt flag,
    // firmware services.
    std::uint8_t in8(std::uint16_t port) { return bus_.in8(port); }
    void out8(std::uint16_t port, std::uint8_t value) { bus_.out8(port, value); }
    void out16(std::uint16_t port, std::uint16_t value) { bus_.out16(port, value); }
    std::uint8_t* video_memory() { return vga_.memory(); }  // segment A000h, 64 KB

    // cli/sti: while interrupts are disabled no interrupt routine runs. When a host
    // delivers interrupts on another thread, the flag is the CPU lock, which interrupt
    // delivery also holds.
    void cli() { cpu_lock_.lock(); }
    void sti() { cpu_lock_.unlock(); }
    // One indivisible 16-bit access to a word an interrupt routine also changes.
    std::uint16_t read_shared_word(const std::uint16_t& word) {
        const CpuLockScope lock(cpu_lock_);
        return word;
    }
    void write_shared_word(std::uint16_t& word, std::uint16_t value) {
        const CpuLockScope lock(cpu_lock_);
        word = value;
    }

    // The vector services (int 21h, AH=35h and AH=25h). Setting a vector is one
    // indivisible step, as DOS makes it, so an interrupt never finds half a vector.
    FarPointer get_vector(std::uint8_t number) const { return low_memory_.vector(number); }
    void set_vector(std::uint8_t number, FarPointer routine);
    // Puts a routine of the program behind a vector: it lives at routine_address().
    void set_vector(std::uint8_t number, InterruptRoutine routine, void* context);
    // The far address at which a routine of the program lives, for the vector table: the
    // same routine with the same context always lives at the same address.
    FarPointer routine_address(InterruptRoutine routine, void* context);

    void bios_set_video_mode(std::uint8_t mode) { dos_bios_.set_video_mode(mode); }
    std::uint16_t bios_read_key() { return dos_bios_.read_key(); }
    void dos_print_string(const char* text) { dos_bios_.print_string(text); }
    void dos_terminate(std::uint8_t return_code) { dos_bios_.terminate(return_code); }

    // ---- What hosts and tests see.
    std::uint16_t peek16(std::uint32_t address) const { return low_memory_.read16(address); }
    void poke16(std::uint32_t address, std::uint16_t value) { low_memory_.write16(address, value); }
    PitClock now() const { return now_; }
    // A host thread that moves time asks this while the program may be programming the
    // timer, so it takes the CPU lock.
    PitClock next_irq0_time() const {
        const CpuLockScope lock(cpu_lock_);
        return pit_.next_irq0_time();
    }
    // Advances virtual time to `time`: every IRQ0 due at or before it is delivered in order,
    // each at its own due time, and timed devices catch up before each and at the end.
    void run_until(PitClock time);
    // IRQ0s delivered (or lost) since the timer's count was last restarted by a divisor write.
    std::uint64_t irq0_since_restart() const {
        const CpuLockScope lock(cpu_lock_);
        return irq0_since_restart_;
    }
    // IRQ0s raised in all; another thread than the one moving time may read it.
    std::uint64_t irq0_total() const { return irq0_total_.load(); }
    // A host that moves time on a thread of its own hands in the CPU lock before it starts
    // and takes it back (nullptr) once that thread has stopped.
    void set_cpu_lock(CpuLock* lock) { cpu_lock_.use(lock); }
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
    friend class MachineState;  // copies the state for snapshots
    void raise_irq0();
    void dispatch_irq0();

    PcConfig config_;
    CpuLockSlot cpu_lock_;
    VirtualTime now_{0};
    PortBus bus_{now_};
    Vga vga_;
    Pit pit_{now_};
    Pic pic_;
    Keyboard keyboard_{cpu_lock_};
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

    // The routines the vector table can name: the system's own tick handler and every
    // routine the program has put behind a vector.
    struct LinkedRoutine {
        FarPointer address;
        InterruptRoutine routine = nullptr;
        void* context = nullptr;
    };
    std::vector<LinkedRoutine> routines_;

    std::function<void(std::uint64_t)> before_irq0_;
    std::uint64_t irq0_since_restart_ = 0;
    std::uint64_t restarts_seen_ = 0;
    std::atomic<std::uint64_t> irq0_total_{0};
};

}  // namespace gloamwick::pc
