#!/usr/bin/env bash
# Disassembles every code section of a PE file and fails on any instruction that an 80386 with
# its 80387 does not execute: the allow-list below is the 386's integer set and the 387's
# floating-point set, so anything newer (CMOV, FCOMI, BSWAP, CPUID, multi-byte NOP, MMX, SSE...)
# is caught whatever its name. Usage: check-instructions.sh OBJDUMP FILE...
# OSTRELL_ARCH=x64 in the environment checks 64-bit files against the x86-64 baseline instead:
# the first AMD64 processors' set, which adds to the above the 486 to Pentium Pro instructions
# (CMOV, FCOMI, CMPXCHG8B...), long mode's own and SSE and SSE2, and nothing later: no SSE3,
# SSSE3, SSE4, POPCNT, LZCNT, BMI, AVX or CMPXCHG16B, which Windows XP x64's processors lack.
set -u
arch=${OSTRELL_ARCH:-x86}
objdump=$1
shift

# Mnemonics as objdump prints them in Intel syntax, without prefixes.
allowed_integer="
aaa aad aam aas adc add and arpl bound bsf bsr bt btc btr bts call cbw cdq clc cld cli clts cmc
cmp cmps cmpsb cmpsd cmpsw cwd cwde daa das dec div enter hlt idiv imul in inc ins insb insd insw
int int3 into iret iretd ja jae jb jbe jc jcxz je jecxz jg jge jl jle jmp jna jnae jnb jnbe jnc
jne jng jnge jnl jnle jno jnp jns jnz jo jp jpe jpo js jz lahf lar lds lea leave les lfs lgdt lgs
lidt lldt lmsw lods lodsb lodsd lodsw loop loope loopne loopnz loopz lsl lss ltr mov movs movsb
movsd movsw movsx movzx mul neg nop not or out outs outsb outsd outsw pop popa popad popf popfd
push pusha pushad pushf pushfd rcl rcr ret retf rol ror sahf sal sar sbb scas scasb scasd scasw
seta setae setb setbe setc sete setg setge setl setle setna setnae setnb setnbe setnc setne setng
setnge setnl setnle setno setnp setns setnz seto setp setpe setpo sets setz sgdt shl shld shr
shrd sidt sldt smsw stc std sti stos stosb stosd stosw str sub test verr verw wait xchg xlat xlatb
xor fwait"
allowed_x87="
f2xm1 fabs fadd faddp fbld fbstp fchs fclex fnclex fcom fcomp fcompp fcos fdecstp fdiv fdivp fdivr
fdivrp ffree fiadd ficom ficomp fidiv fidivr fild fimul fincstp finit fninit fist fistp fisub
fisubr fld fld1 fldcw fldenv fldl2e fldl2t fldlg2 fldln2 fldpi fldz fmul fmulp fnop fpatan fprem
fprem1 fptan frndint frstor fsave fnsave fscale fsin fsincos fsqrt fst fstcw fnstcw fstenv
fnstenv fstp fstsw fnstsw fsub fsubp fsubr fsubrp ftst fucom fucomp fucompp fxam fxch fxtract
fyl2x fyl2xp1"
prefixes="rep repe repz repne repnz lock cs ds es fs gs ss data16 data32 addr16 addr32"
# The x86-64 baseline beyond the 386 and 387: 486, Pentium and Pentium Pro integer and x87
# instructions, long mode's, and SSE and SSE2 (MMX registers aside: the module has no use for
# them), as objdump names them in Intel syntax.
allowed_x86_64="
bswap cmpxchg cmpxchg8b xadd cpuid rdtsc invd wbinvd invlpg rsm
cmova cmovae cmovb cmovbe cmovc cmove cmovg cmovge cmovl cmovle cmovna cmovnae cmovnb cmovnbe
cmovnc cmovne cmovng cmovnge cmovnl cmovnle cmovno cmovnp cmovns cmovnz cmovo cmovp cmovpe
cmovpo cmovs cmovz fcmovb fcmovbe fcmove fcmovnb fcmovnbe fcmovne fcmovnu fcmovu fcomi fcomip
fucomi fucomip
movsxd cdqe cqo movabs iretq jrcxz lodsq movsq stosq scasq cmpsq pushfq popfq syscall sysret
swapgs
addps addss andnps andps cmpps cmpss comiss cvtpi2ps cvtps2pi cvtsi2ss cvtss2si cvttps2pi
cvttss2si divps divss ldmxcsr maxps maxss minps minss movaps movhlps movhps movlhps movlps
movmskps movntps movss movups mulps mulss orps rcpps rcpss rsqrtps rsqrtss shufps sqrtps sqrtss
stmxcsr subps subss ucomiss unpckhps unpcklps xorps prefetchnta prefetcht0 prefetcht1
prefetcht2 sfence
addpd addsd andnpd andpd cmppd cmpsd comisd cvtdq2pd cvtdq2ps cvtpd2dq cvtpd2ps cvtps2dq
cvtps2pd cvtsd2si cvtsd2ss cvtsi2sd cvtss2sd cvttpd2dq cvttps2dq cvttsd2si divpd divsd maxpd
maxsd minpd minsd movapd movd movq movdqa movdqu movhpd movlpd movmskpd movntdq movnti movntpd
movsd movupd mulpd mulsd orpd shufpd sqrtpd sqrtsd subpd subsd ucomisd unpckhpd unpcklpd xorpd
paddb paddw paddd paddq paddsb paddsw paddusb paddusw pand pandn pavgb pavgw pcmpeqb pcmpeqw
pcmpeqd pcmpgtb pcmpgtw pcmpgtd pextrw pinsrw pmaddwd pmaxsw pmaxub pminsw pminub pmovmskb
pmulhuw pmulhw pmullw pmuludq por psadbw pshufd pshufhw pshuflw pslld pslldq psllq psllw psrad
psraw psrld psrldq psrlq psrlw psubb psubw psubd psubq psubsb psubsw psubusb psubusw punpckhbw
punpckhwd punpckhdq punpckhqdq punpcklbw punpcklwd punpckldq punpcklqdq pxor
cvtsi2sdq cvtsi2ssq cvttsd2siq movsd lfence mfence clflush pause maskmovdqu"
allowed="$allowed_integer $allowed_x87"
what="an 80386 with an 80387"
# Registers no instruction of the baseline names: MMX (32-bit), or AVX's and AVX-512's.
beyond_registers='(^|[^a-z])x?mm[0-9]'
if [ "$arch" = x64 ]; then
    allowed="$allowed $allowed_x86_64"
    what="the x86-64 baseline (SSE2, nothing later)"
    # REX prefixes that objdump names apart, where the instruction does not use them: x86-64
    # Windows marks a jump that leaves a function's epilogue (a tail call) with REX.W, by
    # which the unwinder knows it (the function table's code, on every x86-64 processor).
    for rex in '' .B .X .XB .R .RB .RX .RXB .W .WB .WX .WXB .WR .WRB .WRX .WRXB; do
        prefixes+=" rex$rex"
    done
    beyond_registers='(^|[^a-z])([yz]mm[0-9]|k[0-7]([^0-9]|$)|mm[0-9])'
fi
# The constructor and destructor lists are made of pointers; every x86-64 processor has the
# multi-byte NOP (0F 1F) the assembler pads with, an 80386 does not.
pointer_bytes=4 long_nop_ok=0
[ "$arch" = x64 ] && pointer_bytes=8 long_nop_ok=1
all_zero=$(printf '0%.0s' $(seq $((pointer_bytes * 2))))
all_ones=$(printf 'f%.0s' $(seq $((pointer_bytes * 2))))

status=0
for file in "$@"; do
    [ -f "$file" ] || { echo "FAIL: $file does not exist"; status=1; continue; }
    headers=$(perl "$(dirname "$0")/pe-headers.pl" "$file") \
        || { echo "FAIL: cannot read $file as PE"; status=1; continue; }
    # Code sections: name, address in the image, the bytes of code the file holds, and where.
    image_base=$(awk '$1 == "image-base" {print $2}' <<<"$headers")
    code_sections=$(awk '$1 == "section" && / code/ {print $2, $3, ($4 < $6 ? $4 : $6), $5}' \
                        <<<"$headers")
    [ -n "$code_sections" ] || { echo "FAIL: $file has no code section"; status=1; continue; }

    bad=""
    while read -r name rva size offset; do
        vma=$((image_base + rva))
        stop=$((vma + size))
        # ld's default script up to binutils 2.43 ends .text with the constructor and
        # destructor lists, which are data: each a word of -1, the addresses, a word of 0. They
        # are found from the end and left out of the disassembly. From 2.44 on they are in
        # .rdata, and .text is code to its end, as it is in the DLLs, whose own scripts
        # (ostrellapi/module-x86.ld, module-x64.ld) have no lists; the checker keeps ld's
        # layout. Lists anywhere else in .text would be
        # disassembled, and their -1 is no instruction, so they could not pass unseen.
        if [ "$name" = .text ]; then
            words=$(od -An -v -t "x$pointer_bytes" -j "$offset" -N "$size" "$file" |
                    tr -s ' ' '\n' | grep -v '^$')
            lists_start=$(awk -v count="$(wc -l <<<"$words")" -v zero="$all_zero" \
                              -v ones="$all_ones" -v bytes="$pointer_bytes" '
                { word[NR] = $1 }
                END {
                    i = count
                    for (list = 0; list < 2; ++list) {
                        if (word[i] != zero) { print -1; exit }
                        for (--i; i > 0 && word[i] != ones; --i) {}
                        if (i == 0) { print -1; exit }
                        --i
                    }
                    print i * bytes
                }' <<<"$words")
            [ "$lists_start" -lt 0 ] || stop=$((vma + lists_start))
        fi
        found=$("$objdump" -d -M intel --no-show-raw-insn -j "$name" \
                    --stop-address="$(printf '0x%x' "$stop")" "$file" | awk \
            -v allowed="$allowed" -v prefixes="$prefixes" -v beyond="$beyond_registers" \
            -v long_nop_ok="$long_nop_ok" '
            BEGIN {
                n = split(allowed, a); for (i = 1; i <= n; ++i) ok[a[i]] = 1
                n = split(prefixes, p); for (i = 1; i <= n; ++i) prefix[p[i]] = 1
            }
            /^ *[0-9a-f]+:\t/ {
                address = $1; sub(/:$/, "", address)
                text = $0; sub(/^ *[0-9a-f]+:\t/, "", text)
                n = split(text, t, /[ \t]+/)
                i = 1
                while (i < n && (t[i] in prefix)) ++i
                mnemonic = t[i]
                operands = ""
                for (j = i + 1; j <= n; ++j) operands = operands t[j]
                if (!(mnemonic in ok)) {
                    print address ": " text
                } else if (mnemonic == "nop" && operands != "" && !long_nop_ok) {
                    print address ": " text " (a multi-byte NOP)"
                } else if (operands ~ beyond) {
                    print address ": " text " (a register beyond the baseline)"
                }
            }')
        [ -z "$found" ] || bad+="$found"$'\n'
    done <<<"$code_sections"

    if [ -n "$bad" ]; then
        echo "FAIL: $file holds instructions $what does not execute:"
        sed -e '/^$/d' -e 's/^/  /' <<<"$bad"
        status=1
    else
        echo "ok:   $file runs on $what"
    fi
done
exit "$status"
