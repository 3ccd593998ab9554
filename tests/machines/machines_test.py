#!/usr/bin/env python3
"""The machines themselves as judges: each machine's own monitor, booted in
Debian's MAME, loads the recordings sumpleks-cli writes and runs the program.

    machines_test.py SUMPLEKS_CLI

For every machine and every sample rate sumpleks-cli offers, a program tape is
written as a recording; MAME plays it into the machine, its monitor's load
command reads it (the bytes must equal the tape file's block, with no error
printed), and G runs it: the text must start on a line of its own below the G
command. A rate the monitor cannot read must be refused instead, and --baud is
tried where the Специалист reads at 8000 Hz. The blocks are short: MAME's
Радио-86РК and Апогей miss edges on long blocks while their display DMA runs,
which the machines do not (the monitor's timing for long blocks is the reader
test's, in audio_test).

The monitor ROMs in dumps/ are the dumps that public emulator projects ship;
make-roms.sh adds the placeholders MAME asks for (MAME warns of their checksums
and boots). mameload.py runs MAME with tapeload.lua, which types the load
command, starts the tape when the monitor first enters its read routine (so
runs repeat), and dumps memory, the screen and what the monitor printed; on the
Специалист it presses keys through input fields and masks the keyboard strobe
while the tape plays, since MAME's driver holds it down while any key is.
MAME 0.251 may crash at exit after its results are written. Exit 77 (skipped)
when MAME is not installed.
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mameload  # noqa: E402

EXT = {'rk86': '.rk', 'mikrosha': '.rkm', 'micro80': '.rk8', 'ut88': '.rku', 'apogee': '.rka',
       'partner': '.rkp', 'specialist': '.rks'}
ORG = {'partner': 0x100}
RATES = (44100, 22050, 48000, 8000)
LINES = ('ПРИВЕТ, МИР!', 'ДА')
# Where the machine's monitor cannot read a recording: sumpleks-cli refuses it.
REFUSED = {('specialist', 8000, None), ('specialist', 8000, 1350)}
# koi-7 as the monitors print it
KOI7 = 'ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧ'


def koi7(text):
    return bytes(0x60 + KOI7.index(c) if c in KOI7 else ord(c) for c in text)


def check(cli, work, machine, rate, baud):
    """What is wrong with one case, or None."""
    name = '%s at %d Hz%s' % (machine, rate, ', --baud %d' % baud if baud else '')
    d = os.path.join(work, '%s-%d-%s' % (machine, rate, baud))
    os.makedirs(d)
    text = os.path.join(d, 'text.txt')
    with open(text, 'w', encoding='utf-8') as f:
        f.write('\n'.join(LINES) + '\n')
    tape, wav = os.path.join(d, 'p' + EXT[machine]), os.path.join(d, 'p.wav')
    base = [cli, '-q', '--machine', machine, '--format', 'program']
    subprocess.run(base + ['-o', tape, text], check=True)
    extra = ['--rate', str(rate)] + (['--baud', str(baud)] if baud else [])
    w = subprocess.run(base + extra + ['-o', wav, text], capture_output=True, text=True)
    if (machine, rate, baud) in REFUSED:
        if w.returncode != 2 or "monitor cannot read a recording" not in w.stderr:
            return '%s: expected a refusal, got %d: %s' % (name, w.returncode, w.stderr)
        return None
    if w.returncode != 0:
        return '%s: sumpleks-cli failed: %s' % (name, w.stderr)
    start, data, _ = mameload.block(mameload.M[machine]['lay'], open(tape, 'rb').read())
    r = mameload.run(machine, wav, ORG.get(machine, 0), start, start + len(data) - 1, os.path.join(d, 'mame'))
    if r['mem'] != data:
        return '%s: the monitor loaded other bytes (%s)' % (name, r['log'].strip().splitlines()[-3:])
    printed = mameload.text(r['put1'] or b'')
    if ('ОШИБКА' in printed) if machine == 'specialist' else ('?' in printed):
        return '%s: the monitor reported an error: %r' % (name, printed)
    # After G: the line break, then the text (LF alone where the machine ends lines so).
    eol = b'\n' if machine in ('ut88', 'micro80', 'specialist') else b'\r\n'
    want = eol + eol.join(koi7(line) for line in LINES) + eol
    if want not in (r['put2'] or b''):
        return '%s: after G the program printed %r' % (name, r['put2'])
    if r['scr2'] is not None:
        rows = [row.strip() for row in r['scr2'].splitlines()]
        at = [i for i, row in enumerate(rows) if row.endswith('G%X' % ORG.get(machine, 0)) or row.endswith('G')]
        if not at or rows[at[-1] + 1:at[-1] + 1 + len(LINES)] != list(LINES):
            return '%s: the screen after G:\n%s' % (name, r['scr2'])
    return None


def main():
    cli = os.path.abspath(sys.argv[1])
    if not os.path.exists(mameload.MAME):
        print('skipped: MAME (package mame) is not installed')
        return 77
    with tempfile.TemporaryDirectory(prefix='sumpleks-machines-') as work:
        roms = os.path.join(work, 'roms')
        subprocess.run([os.path.join(HERE, 'make-roms.sh'), os.path.join(HERE, 'dumps'), roms], check=True,
                       stdout=subprocess.DEVNULL)
        os.environ['TA_ROMPATH'] = roms
        cases = [(m, rate, None) for m in EXT for rate in RATES]
        cases += [('specialist', 8000, b) for b in (1100, 1300, 1350)]
        with concurrent.futures.ThreadPoolExecutor(max(1, os.cpu_count() or 1)) as pool:
            results = list(pool.map(lambda c: (c, check(cli, work, *c)), cases))
    failed = [why for _, why in results if why]
    for (m, rate, baud), why in results:
        print('%s %-10s %5d Hz %s' % ('FAIL' if why else 'ok  ', m, rate, '--baud %d' % baud if baud else ''))
    for why in failed:
        print(why)
    print('%d cases, %d failed' % (len(results), len(failed)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
