#!/usr/bin/env bash
# Disassembles every code section of a PE file and fails on any instruction that an 80386 with
# its 80387 does not execute: the allow-list below is the 386's integer set and the 387's
# floating-point set, so anything newer (CMOV, FCOMI, BSWAP, CPUID, multi-byte NOP, MMX, SSE...)
# is caught whatever its name. Usage: check-instructions.sh OBJDUMP FILE...
set -u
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
        # .rdata, and .text is code to its end. Lists anywhere else in .text would be
        # disassembled, and their -1 is no instruction, so they could not pass unseen.
        if [ "$name" = .text ]; then
            words=$(od -An -v -t x4 -j "$offset" -N "$size" "$file" | tr -s ' ' '\n' | grep -v '^$')
            lists_start=$(awk -v count="$(wc -l <<<"$words")" '
                { word[NR] = $1 }
                END {
                    i = count
                    for (list = 0; list < 2; ++list) {
                        if (word[i] != "00000000") { print -1; exit }
                        for (--i; i > 0 && word[i] != "ffffffff"; --i) {}
                        if (i == 0) { print -1; exit }
                        --i
                    }
                    print i * 4
                }' <<<"$words")
            [ "$lists_start" -lt 0 ] || stop=$((vma + lists_start))
        fi
        found=$("$objdump" -d -M intel --no-show-raw-insn -j "$name" \
                    --stop-address="$(printf '0x%x' "$stop")" "$file" | awk \
            -v allowed="$allowed_integer $allowed_x87" -v prefixes="$prefixes" '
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
                } else if (mnemonic == "nop" && operands != "") {
                    print address ": " text " (a multi-byte NOP)"
                } else if (operands ~ /(^|[^a-z])x?mm[0-9]/) {
                    print address ": " text " (an MMX or SSE register)"
                }
            }')
        [ -z "$found" ] || bad+="$found"$'\n'
    done <<<"$code_sections"

    if [ -n "$bad" ]; then
        echo "FAIL: $file holds instructions an 80386 with an 80387 does not execute:"
        sed -e '/^$/d' -e 's/^/  /' <<<"$bad"
        status=1
    else
        echo "ok:   $file runs on an 80386 with an 80387"
    fi
done
exit "$status"
