// Start-up of the MS-DOS executable and the two ways between real and protected mode.
//
// DOS starts us in real mode with CS = SS = DS = ES = the PSP (the header says so) and the
// image at PSP:100h. We check for a 386 in real mode, describe our own image as 32-bit
// segments based at PSP x 16 with 4 GB limits, switch to protected mode and call the C++
// entry. Every BIOS or DOS service is a trip back: `dos_real_int` drops to real mode, calls
// the real-mode vector, and comes back. Hardware interrupts taken in protected mode go
// through our IDT: IRQ0 calls the program's timer routine when one is installed, every
// other interrupt is handed to its real-mode vector the same way. The interrupt controller
// keeps its BIOS mapping (IRQ0-7 at vectors 8-15, IRQ8-15 at 70h-77h), so vectors 8-15 also
// name processor exceptions; the controller's in-service register tells the two apart.
//
// Everything real mode touches lies in .text16 at the start of the image, below 64 KB.

#define CODE32 0x08
#define DATA32 0x10
#define CODE16 0x18
#define DATA16 0x20

// Layout of struct RealModeRegisters (src/dos/real_mode.h).
#define R_AX 0
#define R_BX 2
#define R_CX 4
#define R_DX 6
#define R_SI 8
#define R_DI 10
#define R_DS 12
#define R_ES 14
#define R_FLAGS 16
#define R_SIZE 18

// One selector into every data segment register, the stack's included.
.macro load_data_segments selector
        mov     $\selector, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %fs
        mov     %ax, %gs
        mov     %ax, %ss
.endm

        .section .text16, "awx"
        .code16
        .globl dos_start
dos_start:
        cld
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, dos_psp_segment

        // A 386 or later: FLAGS bits 12-15 are always set on an 8086 and always clear on
        // a 286 in real mode; only a 386 can change bit 14 (NT).
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      .Lnot_386
        mov     %cx, %ax
        or      $0x4000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        test    $0x4000, %ax
        jz      .Lnot_386

        // Already in protected mode (virtual 8086 under EMM386 or Windows): our own switch
        // cannot be made there.
        smsw    %ax
        test    $1, %al
        jnz     .Lvirtual_8086

        // Linear address of the image base: PSP x 16.
        xor     %eax, %eax
        mov     %cs, %ax
        shl     $4, %eax
        mov     %eax, dos_image_base

        // The four segment descriptors all start at the image base.
        mov     $gdt + 8, %bx
        mov     $4, %cx
.Lbase:
        mov     %ax, 2(%bx)
        push    %eax
        shr     $16, %eax
        mov     %al, 4(%bx)
        mov     %ah, 7(%bx)
        pop     %eax
        add     $8, %bx
        loop    .Lbase

        mov     dos_image_base, %eax
        add     $gdt, %eax
        mov     %eax, gdt_pointer + 2
        mov     dos_image_base, %eax
        add     $dos_idt, %eax
        mov     %eax, idt_pointer + 2

        cli
        lgdt    gdt_pointer
        lidt    idt_pointer
        mov     %cr0, %eax
        or      $1, %al
        mov     %eax, %cr0
        ljmpl   $CODE32, $.Lprotected_start

.Lnot_386:
        mov     $not_386_message, %dx
        jmp     .Lrefuse
.Lvirtual_8086:
        mov     $virtual_8086_message, %dx
.Lrefuse:
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4C01, %ax
        int     $0x21

        .code32
.Lprotected_start:
        load_data_segments DATA32
        mov     $__stack_top, %esp
        // DOS leaves the memory past the loaded image as it was: clear .bss.
        mov     $__bss_start, %edi
        mov     $__bss_end, %ecx
        sub     %edi, %ecx
        xor     %eax, %eax
        rep stosb
        call    dos_run_constructors
        sti
        call    dos_main
        // dos_main ends the program through DOS; should it return, end with status 255.
        push    $0xFF
        call    dos_exit
.Lhang:
        hlt
        jmp     .Lhang

// void dos_real_int(uint8_t vector, RealModeRegisters* registers)
// Calls the real-mode vector with the given registers and stores the registers it returns.
// Interrupts stay as the caller had them during the call (the pushed flags carry IF, as
// INT would push them); the switch itself runs with interrupts off.
        .globl dos_real_int
dos_real_int:
        push    %ebp
        push    %ebx
        push    %esi
        push    %edi
        pushf
        cli
        movzbl  24(%esp), %eax
        mov     %al, real_vector
        mov     28(%esp), %esi
        mov     $real_registers, %edi
        mov     $R_SIZE, %ecx
        rep movsb
        mov     (%esp), %eax            // the caller's flags: IF decides the pushed IF
        mov     %ax, real_caller_flags
        mov     %esp, saved_esp
        mov     $real_stack_top, %esp   // below 64 KB: usable with 16-bit stack segments
        ljmp    $CODE16, $.Lto_real
.Lback_in_protected:
        load_data_segments DATA32
        mov     saved_esp, %esp
        mov     $real_registers, %esi
        mov     28(%esp), %edi
        mov     $R_SIZE, %ecx
        cld
        rep movsb
        popf
        pop     %edi
        pop     %esi
        pop     %ebx
        pop     %ebp
        ret

        .code16
.Lto_real:
        load_data_segments DATA16       // 64 KB limits, as real mode expects them
        mov     %cr0, %eax
        and     $0xFE, %al
        mov     %eax, %cr0
        pushw   %cs:dos_psp_segment
        pushw   $.Lin_real
        lret
.Lin_real:
        // Every segment register gets a real-mode value, so that none keeps the protected
        // mode's descriptor cache.
        mov     %cs:dos_psp_segment, %ax
        mov     %ax, %ds
        mov     %ax, %fs
        mov     %ax, %gs
        mov     %ax, %ss
        mov     $real_stack_top, %sp
        lidt    real_idt_pointer
        // The target: the vector as it stands in the table at 0000:0000.
        xor     %ax, %ax
        mov     %ax, %es
        movzbw  real_vector, %bx
        shl     $2, %bx
        mov     %es:(%bx), %eax
        mov     %eax, real_target
        // What INT pushes: the caller's flags with IF as the caller had it, TF clear.
        mov     real_caller_flags, %ax
        and     $0xFEFF, %ax
        push    %ax
        mov     real_registers + R_AX, %ax
        mov     real_registers + R_BX, %bx
        mov     real_registers + R_CX, %cx
        mov     real_registers + R_DX, %dx
        mov     real_registers + R_SI, %si
        mov     real_registers + R_DI, %di
        mov     real_registers + R_ES, %es
        push    real_registers + R_DS
        pop     %ds
        lcall   *%cs:real_target
        cli
        push    %ds
        push    %cs
        pop     %ds
        pop     real_registers + R_DS
        mov     %es, real_registers + R_ES
        mov     %ax, real_registers + R_AX
        mov     %bx, real_registers + R_BX
        mov     %cx, real_registers + R_CX
        mov     %dx, real_registers + R_DX
        mov     %si, real_registers + R_SI
        mov     %di, real_registers + R_DI
        pushf
        pop     real_registers + R_FLAGS
        cld
        lgdt    gdt_pointer
        lidt    idt_pointer
        mov     %cr0, %eax
        or      $1, %al
        mov     %eax, %cr0
        ljmpl   $CODE32, $.Lback_in_protected

// The real-mode entry of IRQ0 while the program's timer routine is installed. The program
// makes no BIOS or DOS call while its clock runs, so this runs only if one did: the tick
// is acknowledged and counted as lost (the test build reports it).
        .globl dos_real_irq0_entry
dos_real_irq0_entry:
        push    %ax
        incw    %cs:dos_lost_ticks
        mov     $0x20, %al
        out     %al, $0x20
        pop     %ax
        iret

// Protected-mode interrupt entries. Interrupt gates: IF is clear on entry.
        .code32
        .p2align 2
irq0_entry:
        pusha
        cld
        mov     dos_irq0_routine, %eax
        test    %eax, %eax
        jz      1f
        push    dos_irq0_context
        call    *%eax
        add     $4, %esp
        popa
        iret
1:      push    $8
        call    reflect
        add     $4, %esp
        popa
        iret

// A hardware interrupt with no routine of ours goes to its real-mode vector.
#define REFLECT(vector)          \
        .p2align 2;              \
irq_##vector##_entry:            \
        pusha;                   \
        cld;                     \
        push    $vector;         \
        call    reflect;         \
        add     $4, %esp;        \
        popa;                    \
        iret

// Vectors 10-14 are also the exceptions #TS, #NP, #SS, #GP and #PF: an interrupt is in
// service at the controller only if it came from IRQ2-6. Vector 15 is no exception, and
// IRQ7 may come spurious (not in service): its real-mode handler sorts that out.
#define SHARED(vector, irq_bit)  \
        .p2align 2;              \
irq_##vector##_entry:            \
        pusha;                   \
        cld;                     \
        mov     $0x0B, %al;      \
        out     %al, $0x20;      \
        in      $0x20, %al;      \
        test    $irq_bit, %al;   \
        jz      2f;              \
        push    $vector;         \
        call    reflect;         \
        add     $4, %esp;        \
        popa;                    \
        iret;                    \
2:      push    $vector;         \
        call    dos_fault

        REFLECT(9)
        SHARED(10, 0x04)
        SHARED(11, 0x08)
        SHARED(12, 0x10)
        SHARED(13, 0x20)
        SHARED(14, 0x40)
        REFLECT(15)
        REFLECT(0x70)
        REFLECT(0x71)
        REFLECT(0x72)
        REFLECT(0x73)
        REFLECT(0x74)
        REFLECT(0x75)
        REFLECT(0x76)
        REFLECT(0x77)

// Processor exceptions 0-7 and 16-31.
#define FAULT(vector)            \
        .p2align 2;              \
fault_##vector##_entry:          \
        pusha;                   \
        push    $vector;         \
        call    dos_fault
        FAULT(0)
        FAULT(1)
        FAULT(2)
        FAULT(3)
        FAULT(4)
        FAULT(5)
        FAULT(6)
        FAULT(7)
        FAULT(16)
        FAULT(17)
        FAULT(18)
        FAULT(19)

// reflect(vector): the interrupt as its real-mode vector handles it.
reflect:
        sub     $R_SIZE + 2, %esp
        mov     %esp, %eax
        movw    $0, R_DS(%eax)
        movw    $0, R_ES(%eax)
        push    %eax
        push    R_SIZE + 2 + 8(%esp)
        call    dos_real_int
        add     $8 + R_SIZE + 2, %esp
        ret

// The protected-mode interrupt table: 78h gates, unknown vectors are faults.
#define GATE(entry) .word entry; .word CODE32; .word 0x8E00; .word 0
        .section .data.idt, "aw"
        .p2align 3
        .globl dos_idt
dos_idt:
        GATE(fault_0_entry)
        GATE(fault_1_entry)
        GATE(fault_2_entry)
        GATE(fault_3_entry)
        GATE(fault_4_entry)
        GATE(fault_5_entry)
        GATE(fault_6_entry)
        GATE(fault_7_entry)
        GATE(irq0_entry)
        GATE(irq_9_entry)
        GATE(irq_10_entry)
        GATE(irq_11_entry)
        GATE(irq_12_entry)
        GATE(irq_13_entry)
        GATE(irq_14_entry)
        GATE(irq_15_entry)
        GATE(fault_16_entry)
        GATE(fault_17_entry)
        GATE(fault_18_entry)
        GATE(fault_19_entry)
        .rept 0x70 - 20
        GATE(fault_19_entry)
        .endr
        GATE(irq_0x70_entry)
        GATE(irq_0x71_entry)
        GATE(irq_0x72_entry)
        GATE(irq_0x73_entry)
        GATE(irq_0x74_entry)
        GATE(irq_0x75_entry)
        GATE(irq_0x76_entry)
        GATE(irq_0x77_entry)
dos_idt_end:

// Real-mode data: everything here is reached with 16-bit offsets.
        .section .text16, "awx"
        .p2align 3
gdt:
        .quad   0
        .word   0xFFFF, 0                   // CODE32: 4 GB, 32-bit, base set at start-up
        .byte   0, 0x9A, 0xCF, 0
        .word   0xFFFF, 0                   // DATA32: 4 GB
        .byte   0, 0x92, 0xCF, 0
        .word   0xFFFF, 0                   // CODE16: 64 KB, 16-bit
        .byte   0, 0x9A, 0x00, 0
        .word   0xFFFF, 0                   // DATA16: 64 KB
        .byte   0, 0x92, 0x00, 0
gdt_end:
        .p2align 2
        .word   0
gdt_pointer:
        .word   gdt_end - gdt - 1
        .long   0
        .word   0
idt_pointer:
        .word   dos_idt_end - dos_idt - 1
        .long   0
        .word   0
real_idt_pointer:
        .word   0x3FF
        .long   0

        .globl dos_psp_segment, dos_image_base, dos_lost_ticks
        .p2align 2
dos_image_base:     .long 0
saved_esp:          .long 0
real_target:        .long 0
dos_psp_segment:    .word 0
dos_lost_ticks:     .word 0
real_caller_flags:  .word 0
real_registers:     .space R_SIZE
real_vector:        .byte 0

not_386_message:
        .ascii  "Gloamwick needs a 386 or later processor.\r\n$"
virtual_8086_message:
        .ascii  "Gloamwick switches the processor to protected mode itself and cannot run in "
        .ascii  "virtual 8086 mode: start it from plain DOS, without EMM386 or Windows.\r\n$"

        .p2align 4
real_stack:
        .space  2048
        .globl real_stack_top
real_stack_top:
