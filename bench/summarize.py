#!/usr/bin/env python3
"""Prints the benchmark figures and the goal ratios as Markdown tables.

Reads the Google Benchmark JSON files that scripts/run-benchmarks.sh writes
(StateBench.json, AgentBench.json) from the results directory given as the
first argument; the second argument is the core count to print (nproc).
Every figure is the median over the repetitions (CPU time) when the run made
repetitions, else the single measurement. The cells of a benchmark left out of
the run (a filter, or the pass and full comparison at the largest wide model)
show "–"; every other benchmark must be there.
"""

import json
import re
import sys
from pathlib import Path

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(path):
    """Returns (context, {run name: entry}) of one JSON result file."""
    data = json.loads(path.read_text())
    runs = {}
    for entry in data["benchmarks"]:
        # A benchmark that sets its own repetition count carries it in its name.
        name = re.sub(r"/repeats:\d+$", "", entry.get("run_name", entry["name"]))
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                runs[name] = entry
        else:
            runs.setdefault(name, entry)
    return data["context"], runs


def seconds(entry):
    return entry["cpu_time"] * UNIT_SECONDS[entry["time_unit"]]


def time_text(value):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if value >= scale:
            return f"{value / scale:.3g} {unit}"
    return f"{value / 1e-9:.3g} ns"


def ratio_text(value):
    return f"{value:,.0f}x" if value >= 10 else f"{value:.2g}x"


def limit_text(value):
    return f"{value:,.0f}" if value == int(value) else f"{value:g}"


def count_text(value):
    return f"{value:,.0f}"


def main():
    results = Path(sys.argv[1])
    cores = sys.argv[2] if len(sys.argv) > 2 else "?"
    context, runs = load(results / "StateBench.json")
    _, agent_runs = load(results / "AgentBench.json")
    runs.update(agent_runs)

    def run(name):
        entry = runs.get(name)
        if entry is None or entry.get("error_occurred"):
            message = entry.get("error_message", "") if entry else "not run"
            raise SystemExit(f"benchmark {name}: {message}")
        return entry

    def optional_run(name):
        """Returns the entry of name, or None when the run left it out."""
        return run(name) if name in runs else None

    print(f"Measured {context['date']} on {cores} cores (nproc; the benchmark library sees "
          f"{context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz); median CPU time.")
    print()
    print("| model | objects | one edit | edit allocates | compareTrees | pass, 100 agents | calls per pass "
          "| full comparison | full / pass |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    families = (("balanced", (1000, 10000, 100000, 1000000)), ("wide", (100, 1000, 10000, 100000, 1000000)))
    single_runs = []
    for family, sizes in families:
        for size in sizes:
            suffix = f"/{family}/{size}"
            edit, compare = (run(figure + suffix) for figure in ("edit", "compare"))
            # The pass and the full comparison of the largest wide model take
            # seconds each: a run may leave them out, and the pass runs once.
            largest_wide = family == "wide" and size == sizes[-1]
            source = optional_run if largest_wide else run
            passing, full = (source(figure + suffix) for figure in ("pass", "full"))
            label = f"balanced 10^{len(str(size)) - 1}" if family == "balanced" else f"wide, g = {size:,}"
            pass_time = "–" if passing is None else time_text(seconds(passing))
            pass_calls = "–" if passing is None else count_text(passing["calls"])
            full_time = "–" if full is None else time_text(seconds(full))
            full_ratio = "–" if full is None or passing is None else ratio_text(seconds(full) / seconds(passing))
            if passing is not None and passing.get("run_type") != "aggregate":
                single_runs.append(f"pass{suffix}")
            print(f"| {label} | {count_text(edit['objects'])} | {time_text(seconds(edit))} "
                  f"| {count_text(edit['bytes'])} B | {time_text(seconds(compare))} "
                  f"| {pass_time} | {pass_calls} | {full_time} | {full_ratio} |")
    print()
    if single_runs:
        print(f"- Measured in one repetition, not as a median: {', '.join(single_runs)}.")
        print()

    group_size = 100000

    def per_entry(figure, container):
        entry = run(f"group/{figure}/{container}/{group_size}")
        return seconds(entry) / entry["entries"]

    print(f"| group of {group_size:,} objects | otree::NameToObject (trie) "
          f"| std::unordered_map<std::string, ObjectNode> | trie / map |")
    print("|---|---:|---:|---:|")
    for figure, label in (("lookup", "lookup of a name, per lookup"), ("iterate", "iteration, per entry")):
        trie, table = per_entry(figure, "trie"), per_entry(figure, "unordered_map")
        print(f"| {label} | {time_text(trie)} | {time_text(table)} | {ratio_text(trie / table)} |")
    print()

    lookup = seconds(run("lookup/unordered_map/1000"))
    print("| agents watching distinct types, one concerned | pass |")
    print("|---:|---:|")
    agent_counts = (10, 100, 1000, 10000, 100000)
    for count in agent_counts:
        print(f"| {count:,} | {time_text(seconds(run(f'agents/{count}')))} |")

    def agent_pass(count):
        return seconds(run(f"agents/{count}"))

    per_agent = (agent_pass(10000) - agent_pass(10)) / (10000 - 10)
    flipping = seconds(run("agents-flipping/10000"))
    print()
    print(f"- Each unconcerned agent adds {time_text(per_agent)} (pass with 10,000 agents less pass with 10, "
          f"over 9,990); one lookup of a short string in a std::unordered_map<std::string, int> of 1,000 keys "
          f"takes {time_text(lookup)}.")
    print(f"- With 10,000 agents and one agent flipping its pending flag before every pass (so that every pass "
          f"sweeps the agents for expression contexts): {time_text(flipping)} per pass, "
          f"{ratio_text(flipping / agent_pass(10000))} the pass without flips.")
    targeted = run("targeted/1000x1000")
    print(f"- Targeted invocation of 1,000 object paths with 1,000 agents: {time_text(seconds(targeted))} "
          f"({time_text(seconds(targeted) / 1000)} per path, {count_text(targeted['calls'])} calls).")
    print(f"- Object path text of 4 segments: parse {time_text(seconds(run('path/parse')))}, parse and first "
          f"hash {time_text(seconds(run('path/parse+hash')))}, cached hash "
          f"{time_text(seconds(run('path/hash-cached')))}.")
    print()

    def balanced(figure, size):
        return run(f"{figure}/balanced/{size}")

    def wide(figure, size):
        return run(f"{figure}/wide/{size}")

    goals = (
        ("compareTrees, 10^6 / 10^3 objects", seconds(balanced("compare", 1000000)) /
         seconds(balanced("compare", 1000)), "x", "<=", 2.0),
        ("pass, 10^6 / 10^3 objects", seconds(balanced("pass", 1000000)) / seconds(balanced("pass", 1000)),
         "x", "<=", 2.0),
        ("full comparison / pass at 10^6 objects", seconds(balanced("full", 1000000)) /
         seconds(balanced("pass", 1000000)), "x", ">=", 10000.0),
        ("bytes one edit allocates at 10^6 objects", balanced("edit", 1000000)["bytes"], " B", "<=", 16384.0),
        ("pass, 10,000 / 10 agents", agent_pass(10000) / agent_pass(10), "x", "<=", 3.0),
        ("pass, 100,000 / 10 agents", agent_pass(100000) / agent_pass(10), "x", "<=", 10.0),
        ("unconcerned agent / map lookup", per_agent / lookup, "x", "<=", 0.3),
        ("wide model, one edit, g = 10^5 / g = 10^2", seconds(wide("edit", 100000)) / seconds(wide("edit", 100)),
         "x", "<=", 4.0),
        ("wide model, compareTrees, g = 10^5 / g = 10^2", seconds(wide("compare", 100000)) /
         seconds(wide("compare", 100)), "x", "<=", 4.0),
        ("bytes one edit allocates at g = 10^5", wide("edit", 100000)["bytes"], " B", "<=", 4096.0),
        ("group of 10^5, lookup: trie / unordered_map", per_entry("lookup", "trie") /
         per_entry("lookup", "unordered_map"), "x", "<=", 3.0),
        ("group of 10^5, iteration: trie / unordered_map", per_entry("iterate", "trie") /
         per_entry("iterate", "unordered_map"), "x", "<=", 3.0),
    )
    print("| goal | measured | limit | met |")
    print("|---|---:|---:|---|")
    for name, value, unit, relation, limit in goals:
        met = value <= limit if relation == "<=" else value >= limit
        shown = f"{value:,.0f}" if value >= 100 else f"{value:.2f}"
        print(f"| {name} | {shown}{unit} | {relation} {limit_text(limit)}{unit} | {'yes' if met else 'MISSED'} |")


if __name__ == "__main__":
    main()
