#!/usr/bin/python3
"""Measured figures for the README: test signals rendered through boomcurl-render (and the folder's own
transfer from boomcurl-fold-curve), analysed with numpy/scipy and plotted with matplotlib.

    figures.py --tools BUILD/tools --out docs/figures [--bench BENCH.json [--readme README.md]]
    figures.py --tools BUILD/tools --check      # the data path on short signals, no plotting

With --readme, the README's cost table is rewritten from the same benchmark run the CPU chart plots.

Each figure is two steps: a function computing its data (which --check runs and checks) and one
plotting it."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import textwrap

import numpy as np
from scipy import signal
from scipy.io import wavfile

RATE = 48000


class Tools:
    def __init__(self, folder, scratch):
        self.render_exe = os.path.join(folder, "boomcurl-render")
        self.fold_exe = os.path.join(folder, "boomcurl-fold-curve")
        self.loop_exe = os.path.join(folder, "boomcurl-demo-loop")
        self.scratch = scratch

    def render(self, x, settings, rate=RATE, program=None):
        """x: frames (mono) or frames x channels. Returns the latency-compensated output (input length
        plus the tail) and the renderer's JSON report."""
        src = os.path.join(self.scratch, "in.wav")
        dst = os.path.join(self.scratch, "out.wav")
        wavfile.write(src, rate, np.asarray(x, dtype=np.float32))
        cmd = [self.render_exe, src, dst, "--json"]
        if program is not None:
            cmd += ["--program", str(program)]
        for key, value in settings.items():
            cmd += ["--set", "%s=%s" % (key, value)]
        report = json.loads(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout)
        return read_wav(dst), report

    def fold_curve(self, amount, variation, drive_db=0.0, points=4001):
        out = subprocess.run([self.fold_exe, str(amount), variation, str(drive_db), str(points)],
                             check=True, capture_output=True, text=True).stdout
        data = np.loadtxt(out.splitlines())
        return data[:, 0], data[:, 1]

    def demo_loop(self):
        path = os.path.join(self.scratch, "loop.wav")
        subprocess.run([self.loop_exe, path], check=True, capture_output=True)
        return read_wav(path)


def read_wav(path):
    _, data = wavfile.read(path)
    if data.dtype.kind == "i":
        data = data.astype(np.float64) / float(np.iinfo(data.dtype).max + 1)
    return data.astype(np.float64)


# ---- Band split ----------------------------------------------------------------------------------
def band_split(tools, split, phase, n_fft=32768):
    """Impulse responses of the low band, the band above the split and their sum (the output with the
    fold off), from two renders that differ only in the low band's gain `sub`. Magnitudes in dB and the
    low band's group delay in ms, at the FFT's bins."""
    at = n_fft // 2
    x = np.zeros(n_fft + at)
    x[at] = 0.5
    base = {"amount": 0, "mix": 100, "squash": 0, "tone": 16000, "split": split, "phase": phase}
    sub_db = (0.0, -24.0)
    y0, _ = tools.render(x, dict(base, sub=sub_db[0]))
    y1, _ = tools.render(x, dict(base, sub=sub_db[1]))
    g0, g1 = 10 ** (sub_db[0] / 20), 10 ** (sub_db[1] / 20)
    low = (y0 - y1) / (g0 - g1)
    high = y0 - g0 * low
    total = low + high

    def spectrum(h):
        # The response around the impulse, wrapped so that the impulse's own position is time zero.
        seg = np.roll(h[at - n_fft // 2: at + n_fft // 2], -(n_fft // 2)) / 0.5
        return seg, np.fft.rfft(seg)

    n = np.arange(n_fft)
    n[n >= n_fft // 2] -= n_fft
    freqs = np.fft.rfftfreq(n_fft, 1.0 / RATE)
    result = {"freqs": freqs}
    for name, h in (("low", low), ("high", high), ("sum", total)):
        seg, response = spectrum(h)
        result[name] = 20 * np.log10(np.maximum(np.abs(response), 1e-12))
        if name == "low":
            with np.errstate(divide="ignore", invalid="ignore"):
                gd = np.real(np.fft.rfft(n * seg) / response)
            result["low_delay_ms"] = gd / RATE * 1000.0
    return result


def plot_band_split(tools, out):
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(1, 3, figsize=(14, 4.2))
    colours = {50: "tab:blue", 100: "tab:orange", 200: "tab:green"}
    for phase, ax, title in ((0, axes[0], "Linear Phase"), (1, axes[1], "Low Latency")):
        for split in (50, 100, 200):
            d = band_split(tools, split, phase)
            c = colours[split]
            ax.semilogx(d["freqs"][1:], d["low"][1:], color=c, label="low band, split %d Hz" % split)
            ax.semilogx(d["freqs"][1:], d["high"][1:], color=c, linestyle="--")
            if split == 100:
                ax.semilogx(d["freqs"][1:], d["sum"][1:], color="black", linewidth=2, label="sum")
            # The delay only means something where the band has some level left.
            delay = np.where(d["low"] > -30, d["low_delay_ms"], np.nan)
            axes[2].semilogx(d["freqs"][1:], delay[1:], color=c,
                             linestyle="-" if phase == 0 else ":",
                             label="%s, %d Hz" % (title, split))
        ax.set_title("%s: low band (solid), band above (dashed)" % title, fontsize=10)
        ax.set_xlim(10, 20000)
        ax.set_ylim(-60, 6)
        ax.set_xlabel("Hz")
        ax.set_ylabel("dB")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7, loc="lower left")
    axes[2].set_title("Low band group delay, latency removed (to -30 dB)", fontsize=10)
    axes[2].set_xlim(10, 1000)
    axes[2].set_ylim(-2, 40)
    axes[2].set_xlabel("Hz")
    axes[2].set_ylabel("ms")
    axes[2].grid(True, which="both", alpha=0.3)
    axes[2].legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "band-split.png"), dpi=80)
    plt.close(fig)


# ---- Wavefold transfer ---------------------------------------------------------------------------
def fold_curves(tools, amounts=(20, 50, 80, 100)):
    return {(v, a): tools.fold_curve(a, v) for v in ("unipolar", "bipolar") for a in amounts}


def plot_fold_curves(tools, out):
    import matplotlib.pyplot as plt

    curves = fold_curves(tools)
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.2), sharey=True)
    for ax, variation in zip(axes, ("unipolar", "bipolar")):
        for amount in (20, 50, 80, 100):
            x, y = curves[(variation, amount)]
            ax.plot(x, y, label="amount %d %%" % amount)
        ax.set_title("Wavefold, %s (drive 0 dB)" % variation.capitalize(), fontsize=10)
        ax.set_xlabel("input (full scale)")
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=8)
    axes[0].set_ylabel("folder output")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "wavefold.png"), dpi=80)
    plt.close(fig)


# ---- Aliasing ------------------------------------------------------------------------------------
def aliasing(tools, seconds=1.0, hz=5000.0, level=0.4, amount=80):
    """Spectra (dB re the 5 kHz fundamental) of a sine folded by BoomCurl (16x oversampled) and by the
    same transfer applied at the base rate, and the power of everything that is not a harmonic of the
    sine (aliases) relative to the fundamental, for both."""
    t = np.arange(int(seconds * RATE)) / RATE
    x = level * np.sin(2 * np.pi * hz * t)
    settings = {"amount": amount, "mode": 0, "mix": 100, "squash": 0, "tone": 16000, "drive": 0}
    y, _ = tools.render(x, settings)
    cx, cy = tools.fold_curve(amount, "unipolar", 0.0, 200001)
    naive = np.interp(x, cx, cy)

    # Whole cycles of the steady part, past the fade-in and the ramps.
    n = (int(0.5 * seconds * RATE) // 48) * 48
    start = int(0.25 * seconds * RATE)
    window = signal.windows.blackmanharris(n)
    freqs = np.fft.rfftfreq(n, 1.0 / RATE)
    harmonic = np.zeros(len(freqs), dtype=bool)
    for k in range(1, int(RATE / 2 / hz) + 1):
        harmonic |= np.abs(freqs - k * hz) < 60.0
    dc = freqs < 60.0

    def analyse(sig):
        seg = sig[start: start + n]
        seg = seg - np.mean(seg)
        power = np.abs(np.fft.rfft(seg * window)) ** 2
        fundamental = power[np.abs(freqs - hz) < 60.0].sum()
        alias = power[~harmonic & ~dc].sum()
        spec_db = 10 * np.log10(np.maximum(power / power.max(), 1e-20))
        return spec_db, 10 * np.log10(alias / fundamental)

    ours, ours_alias = analyse(y if y.ndim == 1 else y[:, 0])
    plain, plain_alias = analyse(naive)
    return {"freqs": freqs, "boomcurl": ours, "plain": plain, "boomcurl_alias_db": ours_alias,
            "plain_alias_db": plain_alias}


def plot_aliasing(tools, out):
    import matplotlib.pyplot as plt

    d = aliasing(tools)
    fig, ax = plt.subplots(figsize=(11, 4.2))
    ax.plot(d["freqs"], d["plain"], color="tab:red", linewidth=0.7,
            label="same fold, no oversampling (aliases %.0f dB)" % d["plain_alias_db"])
    ax.plot(d["freqs"], d["boomcurl"], color="tab:blue", linewidth=0.9,
            label="BoomCurl, 16x oversampled (aliases %.0f dB)" % d["boomcurl_alias_db"])
    for k in range(1, 5):
        ax.axvline(5000 * k, color="grey", linewidth=0.5, linestyle=":")
    ax.set_xlim(0, RATE / 2)
    ax.set_ylim(-140, 5)
    ax.set_xlabel("Hz (dotted: the harmonics of 5 kHz; everything else is aliasing)")
    ax.set_ylabel("dB re the strongest line")
    ax.set_title("5 kHz sine at -8 dBFS, Wavefold 80 %, Unipolar, 48 kHz", fontsize=10)
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8, loc="upper right")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "aliasing.png"), dpi=80)
    plt.close(fig)


# ---- A drum hit before and after "Original" ---------------------------------------------------------
def drum_hit(tools, seconds=0.5, lead=0.5):
    """The loop's first `seconds`, dry and through "Original". The loop is rendered after `lead` seconds
    of silence, which are dropped, so that the processor's start-up fade-in lies in the silence."""
    loop = tools.demo_loop()
    pad = int(lead * RATE)
    padded = np.concatenate([np.zeros((pad, loop.shape[1])), loop])
    processed, report = tools.render(padded, {}, program=1)
    n = int(seconds * RATE)
    return {"before": loop[:n, 0], "after": processed[pad: pad + n, 0], "report": report}


def plot_drum_hit(tools, out):
    import matplotlib.pyplot as plt

    d = drum_hit(tools)
    t = np.arange(len(d["before"])) / RATE * 1000.0
    fig, axes = plt.subplots(2, 2, figsize=(12, 6), sharex="col")
    for row, key, title in ((0, "before", "Dry"), (1, "after", "Through \"Original\"")):
        axes[row, 0].plot(t, d[key], linewidth=0.6)
        axes[row, 0].set_ylim(-1.05, 1.05)
        axes[row, 0].set_ylabel(title)
        axes[row, 0].grid(True, alpha=0.3)
        f, st, s = signal.spectrogram(d[key], RATE, nperseg=1024, noverlap=896)
        axes[row, 1].pcolormesh(st * 1000.0, f, 10 * np.log10(np.maximum(s, 1e-14)), shading="auto",
                                vmin=-120, vmax=-20, cmap="magma", rasterized=True)
        axes[row, 1].set_yscale("symlog", linthresh=200)
        axes[row, 1].set_ylim(20, RATE / 2)
        axes[row, 1].set_ylabel("Hz")
    axes[0, 0].set_title("Waveform (left channel), kick and hats", fontsize=10)
    axes[0, 1].set_title("Spectrogram", fontsize=10)
    axes[1, 0].set_xlabel("ms")
    axes[1, 1].set_xlabel("ms")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "drum-hit.png"), dpi=72)
    plt.close(fig)


# ---- CPU -----------------------------------------------------------------------------------------
CPU_CASES = [("44.1 kHz, 512", 44100, 512), ("48 kHz, 512", 48000, 512), ("48 kHz, 64", 48000, 64),
             ("96 kHz, 512", 96000, 512)]


def cpu_table(bench):
    """Median CPU per second of audio (percent of one core) from Google Benchmark's JSON, for each case:
    linear phase, low latency and the stock-parts chain."""
    medians = {}
    for b in bench["benchmarks"]:
        if b.get("aggregate_name", "median") != "median" or "core_pct" not in b:
            continue
        name = b.get("run_name", b["name"])
        medians[name] = b["core_pct"]
    rows = []
    for label, rate, block in CPU_CASES:
        base = "rate:%d/block:%d" % (rate, block)
        rows.append((label,
                     medians.get("engineThroughProcessor/%s/phase:0" % base),
                     medians.get("engineThroughProcessor/%s/phase:1" % base),
                     medians.get("stockChain/%s" % base)))
    return rows


def cost_table(bench):
    """The README's cost table (Markdown) and the sentence under it, from the same run the chart plots."""
    def cell(value):
        return "–" if value is None else "%.3g %%" % value

    rows = cpu_table(bench)
    lines = ["| | " + " | ".join(r[0] for r in rows) + " |", "|---" * (len(rows) + 1) + "|"]
    for i, label in enumerate(("Linear phase", "Low latency", "Stock-parts chain")):
        lines.append("| %s | %s |" % (label, " | ".join(cell(r[i + 1]) for r in rows)))
    ctx = bench.get("context", {})
    load = ctx.get("load_avg") or [None]
    text = ("Medians of %s repetitions from `docs/figures/bench.json`, run with %s CPUs at %s MHz on %s" %
            (ctx.get("boomcurl_repetitions", "several"), ctx.get("num_cpus", "?"), ctx.get("mhz_per_cpu", "?"),
             ctx.get("date", "?")[:10]))
    if load[0] is not None:
        text += (" at a load average of %.1f (other work shared the machine's cores; a quiet machine is"
                 " likely to measure less)" % load[0])
    text += "."
    by_case = dict((r[0], r[1:]) for r in rows)
    linear, low, stock = by_case.get("48 kHz, 512", (None, None, None))
    if linear and low and stock:
        text += (" At 48 kHz and 512-sample blocks the linear-phase mode costs %.2f of the stock chain and"
                 " the low-latency mode %.2f." % (linear / stock, low / stock))
    return "\n".join(lines) + "\n\n" + textwrap.fill(text, 110) + "\n"


TABLE_BEGIN = "<!-- cost table: written by scripts/figures.py from docs/figures/bench.json -->\n"
TABLE_END = "<!-- end of the cost table -->\n"


def replace_cost_table(readme_text, bench):
    """readme_text with the part between the two markers replaced by the cost table."""
    begin = readme_text.index(TABLE_BEGIN) + len(TABLE_BEGIN)
    end = readme_text.index(TABLE_END, begin)
    return readme_text[:begin] + "\n" + cost_table(bench) + "\n" + readme_text[end:]


def write_cost_table(bench_path, readme_path):
    with open(bench_path) as f:
        bench = json.load(f)
    with open(readme_path) as f:
        text = f.read()
    with open(readme_path, "w") as f:
        f.write(replace_cost_table(text, bench))


def plot_cpu(bench_path, out):
    import matplotlib.pyplot as plt

    with open(bench_path) as f:
        bench = json.load(f)
    rows = cpu_table(bench)
    fig, ax = plt.subplots(figsize=(9, 4))
    x = np.arange(len(rows))
    for i, (label, colour) in enumerate((("Linear Phase", "tab:blue"), ("Low Latency", "tab:green"),
                                         ("stock-parts chain", "tab:grey"))):
        values = [r[i + 1] if r[i + 1] is not None else np.nan for r in rows]
        bars = ax.bar(x + (i - 1) * 0.27, values, 0.27, label=label, color=colour)
        ax.bar_label(bars, fmt="%.2f", fontsize=7)
    ax.set_xticks(x, [r[0] for r in rows])
    ax.set_ylabel("% of one core per second of audio")
    ctx = bench.get("context", {})
    ax.set_title("CPU, stereo, \"Original\" (median of %s runs; %s)" %
                 (ctx.get("boomcurl_repetitions", "several"), ctx.get("host_name", "")), fontsize=10)
    ax.grid(True, axis="y", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "cpu.png"), dpi=80)
    plt.close(fig)


# ---- The data path, checked on short signals -------------------------------------------------------
def check(tools):
    failures = []

    def expect(condition, what):
        print(("ok    " if condition else "FAIL  ") + what)
        if not condition:
            failures.append(what)

    for phase in (0, 1):
        d = band_split(tools, 100, phase, n_fft=16384)
        f = d["freqs"]
        # Below the tone low-pass's reach (it stays in at 16 kHz) the bands add up to the input.
        below_tone = (f > 20) & (f < 2000)
        expect(np.all(np.isfinite(d["sum"])), "band split %d: finite" % phase)
        # Exactly so in linear phase; the low-latency crossover's sum ripples by a few hundredths of a dB.
        limit = 0.001 if phase == 0 else 0.1
        ripple = np.max(np.abs(d["sum"][below_tone]))
        expect(ripple < limit, "band split %d: the sum is flat, %.4f dB (limit %g)" % (phase, ripple, limit))
        low_at = lambda hz: np.interp(hz, f, d["low"])
        expect(abs(low_at(20)) < 0.5, "band split %d: low band passes 20 Hz" % phase)
        expect(low_at(1000) < -40, "band split %d: low band stops 1 kHz" % phase)
        expect(-10 < low_at(100) < -1, "band split %d: low band crosses over near 100 Hz" % phase)
        gd = np.interp(60.0, f, d["low_delay_ms"])
        expect((abs(gd) < 0.1) if phase == 0 else (gd > 1.0),
               "band split %d: low band group delay at 60 Hz %.2f ms" % (phase, gd))

    curves = fold_curves(tools, amounts=(20, 100))
    for (variation, amount), (x, y) in curves.items():
        what = "fold %s %d" % (variation, amount)
        expect(len(x) == 4001 and np.all(np.abs(y) <= 1.0001), what + ": 4001 points within +-1")
        middle = len(x) // 2
        if variation == "unipolar":  # the fold of the magnitude, with the input's sign
            expect(np.allclose(y, -y[::-1], atol=1e-6), what + ": odd symmetric")
        else:  # the bipolar curve is not symmetric, but silence stays silence
            expect(x[middle] == 0 and abs(y[middle]) < 1e-6, what + ": 0 at silence")
    x, y = curves[("unipolar", 20)]
    small = np.abs(x) < 0.05
    expect(np.allclose(y[small], np.polyfit(x[small], y[small], 1)[0] * x[small], atol=1e-3),
           "fold unipolar 20: linear near silence")

    d = aliasing(tools, seconds=0.4)
    expect(d["plain_alias_db"] - d["boomcurl_alias_db"] > 20,
           "aliasing: oversampled %.1f dB against plain %.1f dB" % (d["boomcurl_alias_db"], d["plain_alias_db"]))

    d = drum_hit(tools, seconds=0.3)
    expect(np.all(np.isfinite(d["after"])) and np.max(np.abs(d["after"])) > 0.05, "drum hit: rendered")
    expect(d["report"]["loudnessLufs"] is not None and d["report"]["realtimeFactor"] > 1, "drum hit: report")
    # Past the start-up fade-in the output does not depend on how long the silence before it was; the
    # hit rendered without any shows the fade in its first milliseconds.
    longer = drum_hit(tools, seconds=0.3, lead=0.8)["after"]
    unpadded = drum_hit(tools, seconds=0.3, lead=0.0)["after"]
    first = int(0.004 * RATE)
    expect(np.max(np.abs(d["after"] - longer)) < 1e-4, "drum hit: the lead-in silence takes the fade-in")
    expect(np.max(np.abs(unpadded[:first] - d["after"][:first])) > 1e-3,
           "drum hit: without a lead-in the fade-in shows")

    bench = {"benchmarks": [
        {"name": "engineThroughProcessor/rate:48000/block:512/phase:0_median", "aggregate_name": "median",
         "run_name": "engineThroughProcessor/rate:48000/block:512/phase:0", "core_pct": 1.0},
        {"name": "engineThroughProcessor/rate:48000/block:512/phase:0_mean", "aggregate_name": "mean",
         "run_name": "engineThroughProcessor/rate:48000/block:512/phase:0", "core_pct": 9.0},
        {"name": "stockChain/rate:48000/block:512", "core_pct": 5.0}]}
    rows = dict((r[0], r[1:]) for r in cpu_table(bench))
    expect(rows["48 kHz, 512"] == (1.0, None, 5.0), "cpu table: medians picked by case")
    bench["context"] = {"load_avg": [3.25, 1, 1], "boomcurl_repetitions": 6}
    readme = "# Top\n" + TABLE_BEGIN + "old table\n" + TABLE_END + "after\n"
    once = replace_cost_table(readme, bench)
    expect(once.startswith("# Top\n" + TABLE_BEGIN) and once.endswith(TABLE_END + "after\n")
           and "old table" not in once, "cost table: only the part between the markers is replaced")
    expect("| Linear phase | – | 1 % | – | – |" in once and "| Stock-parts chain | – | 5 % | – | – |" in once,
           "cost table: the chart's medians")
    words = " ".join(once.split())
    expect("load average of 3.2" in words and "Medians of 6 repetitions" in words, "cost table: the run's load")
    expect(replace_cost_table(once, bench) == once, "cost table: rewriting it changes nothing")
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tools", required=True, help="folder holding boomcurl-render and friends")
    parser.add_argument("--out", help="folder for the PNG files")
    parser.add_argument("--bench", help="Google Benchmark JSON from scripts/bench.sh")
    parser.add_argument("--readme", help="README whose cost table is rewritten from --bench")
    parser.add_argument("--check", action="store_true", help="check the data path only, no plots")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        tools = Tools(args.tools, scratch)
        if args.check:
            return 0 if check(tools) else 1
        import matplotlib

        matplotlib.use("Agg")
        os.makedirs(args.out, exist_ok=True)
        for step in (plot_band_split, plot_fold_curves, plot_aliasing, plot_drum_hit):
            print("figures:", step.__name__[5:])
            step(tools, args.out)
        if args.bench:
            print("figures: cpu")
            plot_cpu(args.bench, args.out)
            if args.readme:
                write_cost_table(args.bench, args.readme)
    return 0


if __name__ == "__main__":
    sys.exit(main())
