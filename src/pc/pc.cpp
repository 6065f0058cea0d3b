#include "pc/pc.h"

namespace gloamwick::pc {
namespace {
constexpr std::uint16_t program_code_segment = 0x1000;
}  // namespace

// Each device answers the ports its own map states.
Pc::Pc(const PcConfig& config) : config_(config) {
    bus_.install(pic_);
    bus_.install(pit_);
    bus_.install(keyboard_);
    bus_.install(vga_);
    if (config_.card_base) {
        card_ = std::make_unique<Gf1>(now_, cpu_lock_, *config_.card_base, config_.card_memory_bytes);
        bus_.install(*card_);
        card_time_.card = card_.get();
        add_timed_device(&card_time_);
    }
    // The bus delay port (300h) is left unclaimed: a read there is a plain bus cycle that returns 0xFF.

    // The system's own tick handler sits behind vector 8 until a program replaces it.
    const InterruptRoutine system_tick = [](void* dos_bios) { static_cast<DosBios*>(dos_bios)->system_tick(); };
    routines_.push_back({system_tick_handler, system_tick, &dos_bios_});
    low_memory_.set_vector(pic::timer_vector, system_tick_handler);
}

Pc::~Pc() = default;

void Pc::set_vector(std::uint8_t number, FarPointer routine) {
    const CpuLockScope lock(cpu_lock_);
    low_memory_.set_vector(number, routine);
}

void Pc::set_vector(std::uint8_t number, InterruptRoutine routine, void* context) {
    const CpuLockScope lock(cpu_lock_);
    low_memory_.set_vector(number, routine_address(routine, context));
}

FarPointer Pc::routine_address(InterruptRoutine routine, void* context) {
    const CpuLockScope lock(cpu_lock_);  // interrupt delivery reads the list
    for (const LinkedRoutine& linked : routines_)
        if (linked.routine == routine && linked.context == context) return linked.address;
    const FarPointer address{static_cast<std::uint16_t>(0x0100 + 0x10 * routines_.size()),
                             program_code_segment};
    routines_.push_back({address, routine, context});
    return address;
}

void Pc::run_until(PitClock time) {
    // Time, the timer and the timed devices move as one unit with respect to the main flow,
    // which may be programming the timer under cli meanwhile (live mode).
    const CpuLockScope lock(cpu_lock_);
    while (pit_.next_irq0_time() <= time) {
        const PitClock due = pit_.next_irq0_time();
        for (TimedDevice* device : timed_devices_) device->run_until(due);
        now_ = due;
        pit_.irq0_raised();
        raise_irq0();
    }
    for (TimedDevice* device : timed_devices_) device->run_until(time);
    if (time > now_) now_ = time;
}

void Pc::raise_irq0() {
    if (pit_.restarts() != restarts_seen_) {
        restarts_seen_ = pit_.restarts();
        irq0_since_restart_ = 0;
    }
    ++irq0_since_restart_;
    if (before_irq0_) before_irq0_(irq0_since_restart_);

    // A request that finds IRQ0 masked or in service waits as the one pending request; a
    // further one is lost, as on the controller.
    if (pic_.irq0_masked() || pic_.in_service()) {
        pic_.hold_pending();
    } else {
        dispatch_irq0();
        while (pic_.take_pending()) dispatch_irq0();
    }
    irq0_total_.fetch_add(1);
}

void Pc::dispatch_irq0() {
    pic_.begin_service();
    const FarPointer vector = low_memory_.vector(pic::timer_vector);
    for (const LinkedRoutine& linked : routines_) {
        if (linked.address == vector) {
            linked.routine(linked.context);
            return;
        }
    }
    // A vector that points at no routine returns at once, as an IRET there would.
}

}  // namespace gloamwick::pc
