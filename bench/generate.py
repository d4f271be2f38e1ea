#!/usr/bin/env python3
"""Writes one benchmark program twice: for VELOX (prog.asm) and for NASM (prog.nasm).

Both describe the same .COM image byte for byte, so the runner can check VELOX's output against
NASM's before it times anything. The program is what a DOS programmer writes, at scale:
procedures calling each other forwards and backwards, based and indexed operands with numeric
text equates as displacements, structure members, words and strings in data, and local loops.

    generate.py LINES EQUATES OUTDIR
"""
import os
import random
import sys

# A procedure has 21 fixed lines and 4 more per repeat of its straight-line block; with its data
# it takes this many lines at least. At most MAX_PROCS procedures (five names each) keep the
# names within the symbol table.
PROC_LINES = 27
MAX_PROCS = 1300


def equate_name(i):
    return f"K{i:04d}"


def procedure(p, procs, repeats, equates, rnd):
    """The lines of procedure p, as (velox, nasm) pairs."""
    k = [equate_name(rnd.randrange(equates)) for _ in range(6)]
    fwd = f"P{min(p + 1 + rnd.randrange(40), procs - 1):05d}"
    back = f"P{rnd.randrange(p + 1):05d}"
    name = f"P{p:05d}"
    loop = f"L{p:05d}"
    skip = f"X{p:05d}"
    v = f"V{p:05d}"
    s = f"S{p:05d}"
    head = [
        (f"{name} PROC NEAR", f"{name}:"),
        (f"        mov eax,[ebx+esi+{k[0]}]", f"        mov eax,[ebx+esi+{k[0]}]"),
        (f"        add edx,{k[1]}", f"        add edx,{k[1]}"),
        (f"        mov esi, OFFSET {s}", f"        mov esi, {s}"),
        (f"        mov cx,[{v}]", f"        mov cx,[{v}]"),
        (f"        mov [esi+REC->PRICE],cx", f"        mov [esi+REC.PRICE],cx"),
        (f"        mov bx,[esi+REC->QTY]", f"        mov bx,[esi+REC.QTY]"),
        (f"        lea edi,[ebx+edi+{k[2]}]", f"        lea edi,[ebx+edi+{k[2]}]"),
        (f"        mov ecx,{k[3]}", f"        mov ecx,{k[3]}"),
    ]
    # The straight-line part repeats to make long procedures in large programs: the symbol
    # table holds 8192 names, so a program of 200,000 lines has fewer, longer procedures.
    straight = []
    for r in range(repeats):
        kk = equate_name(rnd.randrange(equates))
        straight += [
            (f"        mov al,[ebp+esi+{kk}]", f"        mov al,[ebp+esi+{kk}]"),
            ("        xor al,55h", "        xor al,55h"),
            (f"        mov [ebp+edi+{r % 100}],al", f"        mov [ebp+edi+{r % 100}],al"),
            ("        inc esi", "        inc esi"),
        ]
    tail = [
        (f"{loop}:  dec ecx", f"{loop}:  dec ecx"),
        (f"        jnz {loop}", f"        jnz near {loop}"),
        ("        cmp edx,10", "        cmp edx,10"),
        (f"        jne {skip}", f"        jne near {skip}"),
        (f"        call {fwd}", f"        call {fwd}"),
        (f"{skip}:  call {back}", f"{skip}:  call {back}"),
        (f"        sub ebx,{k[5]}", f"        sub ebx,{k[5]}"),
        ("        push eax", "        push eax"),
        ("        shl eax,1", "        shl eax,1"),
        ("        pop ebx", "        pop ebx"),
        ("        ret", "        ret"),
        (f"{name} ENDP", ""),
    ]
    return head + straight + tail


def data(p, rnd):
    v = f"V{p:05d}"
    s = f"S{p:05d}"
    word = rnd.randrange(65536)
    return [
        (f"{v} DW {word:05X}h", f"{v} DW {word:05X}h"),
        (f"{s} DB 'item {p}',0", f"{s} DB 'item {p}',0"),
    ]


def generate(lines, equates, seed=1):
    rnd = random.Random(seed)
    # 32-bit code (.PMODE) so that a large program is not held to a 64 KB segment.
    procs = max(2, min(MAX_PROCS, lines // PROC_LINES))
    repeats = max(1, (lines // procs - 23) // 4)
    velox = ["; generated benchmark program", ""]
    nasm = ["; generated benchmark program", "        cpu 386", "        bits 32", "        org 100h", ""]
    for i in range(equates):
        value = rnd.randrange(1, 120)
        velox.append(f"{equate_name(i)} EQU {value}")
        nasm.append(f"%define {equate_name(i)} {value}")
    velox += ["", "        .MODEL TINY", "        .386", "        .PMODE", "REC STRUCT", "QTY WORD", "PRICE WORD", "REC ENDS", ""]
    nasm += ["", "struc REC", ".QTY resw 1", ".PRICE resw 1", "endstruc", ""]
    for p in range(procs):
        for v, n in procedure(p, procs, repeats, equates, rnd):
            velox.append(v)
            nasm.append(n)
    for p in range(procs):
        for v, n in data(p, rnd):
            velox.append(v)
            nasm.append(n)
    velox.append("        .END")
    return "\n".join(velox) + "\n", "\n".join(nasm) + "\n"


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: generate.py LINES EQUATES OUTDIR")
    lines, equates, outdir = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    os.makedirs(outdir, exist_ok=True)
    velox, nasm = generate(lines, equates)
    with open(os.path.join(outdir, "prog.asm"), "w") as f:
        f.write(velox)
    with open(os.path.join(outdir, "prog.nasm"), "w") as f:
        f.write(nasm)


if __name__ == "__main__":
    main()
