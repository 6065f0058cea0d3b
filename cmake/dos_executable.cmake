# Turns a linked MS-DOS program (ELF) into its executable (EXE), after checking that no
# coprocessor instruction is in it, and prints the memory DOS gives it.
#   -DNAME=GLOAMWCK.EXE -DELF=file -DEXE=file -DOBJDUMP=objdump -DOBJCOPY=objcopy
cmake_minimum_required(VERSION 3.25)

# A 386 need not have a coprocessor: no x87 instruction may be in the program.
execute_process(COMMAND ${OBJDUMP} -d -j .text --no-show-raw-insn ${ELF}
                OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "\n +[0-9a-f]+:[ \t]+f[a-z0-9]+[^\n]*" x87 "${listing}")
if(x87)
  string(STRIP "${x87}" x87)
  file(REMOVE ${EXE})
  message(FATAL_ERROR "${NAME} uses the floating-point coprocessor: ${x87}")
endif()

execute_process(COMMAND ${OBJCOPY} -O binary ${ELF} ${EXE} COMMAND_ERROR_IS_FATAL ANY)

# The memory DOS gives it: the PSP, the image and the header's allocation (bytes 10-11).
file(SIZE ${EXE} bytes)
file(READ ${EXE} allocation OFFSET 10 LIMIT 2 HEX)
string(SUBSTRING "${allocation}" 0 2 low)
string(SUBSTRING "${allocation}" 2 2 high)
math(EXPR paragraphs "0x${high}${low}")
math(EXPR memory "256 + ${bytes} - 32 + 16 * ${paragraphs}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${NAME}: ${bytes} bytes, ${memory} bytes of memory")
