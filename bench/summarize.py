#!/usr/bin/env python3
"""Prints the benchmark figures and the goal ratios as Markdown tables.

Reads the Google Benchmark JSON files that scripts/run-benchmarks.sh writes
(StateBench.json, AgentBench.json, BuildingBench.json, HostBench.json) from the
results directory given as the first argument; the second argument is the core
count to print (nproc). Every figure is the median over the repetitions (CPU
time) when the run made repetitions, else the single measurement; a first pass
after an edit (a "/first-pass" benchmark, timed by hand around the pass alone)
is the median of its manual time, the steady clock's. The cells of
a benchmark left out of the run (a filter, or the pass and full comparison at
the largest wide model) show "–"; every other benchmark must be there. Without
HostBench.json (results of an older run) its tables are left out.

The first pass against the threads (building/pass/changed/<walls>/first-pass/
threads:<n>, the pool's setMaxThreads(n)) comes from the run of every
program: its table shows the settings the run holds, and none without them.
The four thread goals come from the same rows run again pinned to 4 cores
(Threads4-StateBench.json, Threads4-BuildingBench.json and
Threads4-HostBench.json, written by taskset -c 0-3); a goal whose rows are
missing is left out.

Also writes the data of the pass-vs-share plot (scripts/plot-pass-vs-share.sh)
to pass-vs-share.dat in the results directory: per share of changed walls of
the scaled-up host building, the walls changed, the share in percent and the
first pass, repeated pass, rescan and full comparison in seconds.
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
        # A benchmark that sets its own minimum time, iteration or repetition
        # count, or times real or manual time, carries that in its name.
        run_name = entry.get("run_name", entry["name"])
        name = re.sub(r"(/min_time:[\d.]+|/iterations:\d+|/repeats:\d+|/real_time|/manual_time)+$", "", run_name)
        entry["manual_time"] = run_name.endswith("/manual_time")
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                runs[name] = entry
        else:
            runs.setdefault(name, entry)
    return data["context"], runs


def seconds(entry):
    """Returns the figure of entry: its manual time when it times by hand, else its CPU time."""
    return real_seconds(entry) if entry["manual_time"] else entry["cpu_time"] * UNIT_SECONDS[entry["time_unit"]]


def real_seconds(entry):
    return entry["real_time"] * UNIT_SECONDS[entry["time_unit"]]


def time_text(value):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if value >= scale:
            return f"{value / scale:.3g} {unit}"
    return f"{value / 1e-9:.3g} ns"


def ratio_text(value):
    return f"{value:,.0f}x" if value >= 10 else f"{value:.2g}x"


def limit_text(value):
    return f"{value:,.0f}" if value == int(value) else f"{value:g}"


def goal_text(value):
    """Returns a measured goal figure: two decimals, or two significant digits below one (0.021, not 0.02)."""
    if abs(value) >= 100:
        return f"{value:,.0f}"
    return f"{value:.2f}" if abs(value) >= 1 or value == 0 else f"{value:.2g}"


def count_text(value):
    return f"{value:,.0f}"


def main():
    results = Path(sys.argv[1])
    cores = sys.argv[2] if len(sys.argv) > 2 else "?"
    context, runs = load(results / "StateBench.json")
    for program in ("AgentBench", "BuildingBench"):
        runs.update(load(results / f"{program}.json")[1])
    host_results = results / "HostBench.json"
    has_host = host_results.exists()
    if has_host:
        runs.update(load(host_results)[1])

    def run(name, source=runs):
        entry = source.get(name)
        if entry is None or entry.get("error_occurred"):
            message = entry.get("error_message", "") if entry else "not run"
            raise SystemExit(f"benchmark {name}: {message}")
        return entry

    def optional_run(name, source=runs):
        """Returns the entry of name, or None when the run left it out."""
        return run(name, source) if name in source else None

    print(f"Measured {context['date']} on {cores} cores (nproc; the benchmark library sees "
          f"{context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz); median CPU time, of a first pass median "
          f"wall-clock time.")
    print()
    print("| model | objects | one edit | edit allocates | compareTrees | first pass, 100 agents | repeated pass "
          "| calls per pass | full comparison | full / first pass |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    families = (("balanced", (1000, 10000, 100000, 1000000)), ("wide", (100, 1000, 10000, 100000, 1000000)))
    single_runs = []
    for family, sizes in families:
        for size in sizes:
            suffix = f"/{family}/{size}"
            edit, compare = (run(figure + suffix) for figure in ("edit", "compare"))
            # The passes and the full comparison of the largest wide model take
            # seconds each: a run may leave them out, and the passes run once.
            largest_wide = family == "wide" and size == sizes[-1]
            source = optional_run if largest_wide else run
            first, passing, full = (source(name) for name in (f"pass{suffix}/first-pass", f"pass{suffix}",
                                                               f"full{suffix}"))
            label = f"balanced 10^{len(str(size)) - 1}" if family == "balanced" else f"wide, g = {size:,}"
            first_time = "–" if first is None else time_text(seconds(first))
            pass_time = "–" if passing is None else time_text(seconds(passing))
            pass_calls = "–" if passing is None else count_text(passing["calls"])
            full_time = "–" if full is None else time_text(seconds(full))
            full_ratio = "–" if full is None or first is None else ratio_text(seconds(full) / seconds(first))
            for name, entry in ((f"pass{suffix}/first-pass", first), (f"pass{suffix}", passing)):
                if entry is not None and entry.get("run_type") != "aggregate":
                    single_runs.append(name)
            print(f"| {label} | {count_text(edit['objects'])} | {time_text(seconds(edit))} "
                  f"| {count_text(edit['bytes'])} B | {time_text(seconds(compare))} "
                  f"| {first_time} | {pass_time} | {pass_calls} | {full_time} | {full_ratio} |")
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
    print("| agents watching distinct types, one concerned | first pass | repeated pass |")
    print("|---:|---:|---:|")
    agent_counts = (10, 100, 1000, 10000, 100000)
    for count in agent_counts:
        print(f"| {count:,} | {time_text(seconds(run(f'agents/{count}/first-pass')))} "
              f"| {time_text(seconds(run(f'agents/{count}')))} |")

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
    neighbour_idle, neighbour_flipping = (real_seconds(run(f"agents-neighbour-flipping/flipping:{flag}"))
                                          for flag in (0, 1))
    print(f"- The pass with 10,000 agents while a pool on another thread flips its agents' pending flags: "
          f"{time_text(neighbour_flipping)}; with that thread idle: {time_text(neighbour_idle)} (real time).")
    targeted_few, targeted_many = (seconds(run(f"targeted/one-path/agents:{count}")) for count in (10, 1000000))
    print(f"- Targeted invocation of one object path: {time_text(targeted_few)} with 10 agents, "
          f"{time_text(targeted_many)} with 10^6 agents of distinct types.")
    print(f"- Object path text of 4 segments: parse {time_text(seconds(run('path/parse')))}, parse and first "
          f"hash {time_text(seconds(run('path/parse+hash')))}, cached hash "
          f"{time_text(seconds(run('path/hash-cached')))}.")
    print()

    builds = {way: run(f"building/build/{way}") for way in ("model-editor", "nested-maps")}
    print(f"| building of {count_text(builds['model-editor']['objects'])} objects (1,000 zones × 1,000 walls) "
          f"| build | live heap per object | blocks per object | allocations per object while building |")
    print("|---|---:|---:|---:|---:|")
    for way, label in (("model-editor", "one ModelEditor"), ("nested-maps", "nested std::unordered_map, std::map")):
        entry = builds[way]
        print(f"| {label} | {time_text(seconds(entry))} | {entry['heap_per_object']:.0f} B "
              f"| {entry['blocks_per_object']:.2f} | {entry['allocs_per_object']:.1f} |")
    print()

    changed_pass = run("building/pass/changed")
    changed_walls = changed_pass["changed"]
    unshared = seconds(run("building/compare/unshared"))
    print(f"| after {count_text(changed_walls)} changed walls | time | per changed wall |")
    print("|---|---:|---:|")
    per_wall = {}
    agents = f"100 agents, 3 concerned ({count_text(changed_pass['calls'])} calls)"
    for figure, label in (("compare/changed", "compareTrees"),
                          ("compare+adapter/changed", "compareTrees + ModelChangeAdapter"),
                          ("pass/changed/first-pass", f"first pass, {agents}"),
                          ("pass/changed", f"repeated pass, {agents}")):
        value = seconds(run(f"building/{figure}"))
        per_wall[figure] = value / changed_walls
        print(f"| {label} | {time_text(value)} | {time_text(per_wall[figure])} |")
    print(f"| compareTrees of two unshared trees of the same content | {time_text(unshared)} | – |")
    print()
    delivering, silent = (run(f"building/pass/one-agent/delivering:{flag}") for flag in (1, 0))
    per_call = (seconds(delivering) - seconds(silent)) / delivering["calls"]
    prebuilt = seconds(run("call/prebuilt-context"))
    print(f"- One delivered call: {time_text(per_call)} (a pass delivering {count_text(delivering['calls'])} "
          f"contexts to one agent, {time_text(seconds(delivering))}, less the same pass with none delivered, "
          f"{time_text(seconds(silent))}); calling the function with a prebuilt context: {time_text(prebuilt)}.")
    print()

    removals = {(kind, count): seconds(run(f"removal/{kind}/agents:{count}"))
                for kind in ("drop-connections", "remove-names", "clear") for count in (10000, 100000)}
    for count, label in ((10000, "10^4"), (100000, "10^5")):
        print(f"- Removing {label} agents one at a time: a vector of their connections dropped "
              f"{time_text(removals[('drop-connections', count)])}, removeCallback of each name "
              f"{time_text(removals[('remove-names', count)])}; clear() of the same pool "
              f"{time_text(removals[('clear', count)])}.")
    print()

    host_goals = print_host_tables(run, runs, results) if has_host else ()
    pinned = {}
    for program in ("StateBench", "BuildingBench", "HostBench"):
        pinned_results = results / f"Threads4-{program}.json"
        if pinned_results.exists():
            pinned.update(load(pinned_results)[1])
    thread_goals = print_thread_tables(optional_run, runs, pinned)

    def balanced(figure, size):
        return run(f"{figure}/balanced/{size}")

    def wide(figure, size):
        return run(f"{figure}/wide/{size}")

    goals = (
        ("compareTrees, 10^6 / 10^3 objects", seconds(balanced("compare", 1000000)) /
         seconds(balanced("compare", 1000)), "x", "<=", 1.5),
        ("pass, 10^6 / 10^3 objects", seconds(balanced("pass", 1000000)) / seconds(balanced("pass", 1000)),
         "x", "<=", 2.0),
    ) + tuple(
        (f"first pass over one change, balanced 10^{len(str(size)) - 1}, 100 agents (repeated pass: "
         f"{time_text(seconds(balanced('pass', size)))})", seconds(run(f"pass/balanced/{size}/first-pass")), "",
         "no slower", None)
        for size in (1000, 1000000)
    ) + (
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
        ("pass, 10,000 agents, another pool flipping / idle", neighbour_flipping / neighbour_idle, "x", "<=", 1.2),
        ("targeted invocation of one path, 10^6 / 10 agents", targeted_many / targeted_few, "x", "<=", 10.0),
        ("building of 10^6, first pass after 10^5 changed walls (100 agents, 3 concerned) / unshared comparison "
         f"(repeated pass: {seconds(changed_pass) / unshared:.2f}x)",
         seconds(run("building/pass/changed/first-pass")) / unshared, "x", "<=", 0.35),
        ("building, compareTrees + ModelChangeAdapter per changed wall", per_wall["compare+adapter/changed"] / 1e-6,
         " µs", "<=", 1.2),
        ("building, one delivered call", per_call / 1e-9, " ns", "<=", 300.0),
        ("building through one ModelEditor / nested maps", seconds(builds["model-editor"]) /
         seconds(builds["nested-maps"]), "x", "<=", 2.0),
        ("building, live heap per object: model / nested maps", builds["model-editor"]["heap_per_object"] /
         builds["nested-maps"]["heap_per_object"], "x", "<=", 1.25),
    ) + tuple(host_goals) + tuple(thread_goals)
    print("| goal | measured | limit | met |")
    print("|---|---:|---:|---|")
    for name, value, unit, relation, limit in goals:
        # A goal without a limit is a time to hold: the lead compares it with earlier runs.
        if limit is None:
            print(f"| {name} | {time_text(value)} | {relation} than the run before | compare runs |")
            continue
        met = value <= limit if relation == "<=" else value >= limit
        print(f"| {name} | {goal_text(value)}{unit} | {relation} {limit_text(limit)}{unit} "
              f"| {'yes' if met else 'MISSED'} |")


def print_host_tables(run, runs, results):
    """Prints the tables of HostBench, writes the plot data; returns the goal rows."""
    goals = []
    host_walls = (1, 200)
    labels = {1: "one wall", 200: "10 % of the walls (200)"}
    edits = {1: "a one-wall edit", 200: "a 10 % edit"}
    limits = {1: 0.02, 200: 0.6}
    objects = run("host/pass/1")["objects"]
    print(f"| host's building ({count_text(objects)} objects, 6 agents) | first pass | repeated pass "
          f"| calls per pass | rescan | first pass / rescan | goal |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for walls in host_walls:
        first, passing, rescan = (run(f"host/{name}")
                                  for name in (f"pass/{walls}/first-pass", f"pass/{walls}", f"rescan/{walls}"))
        ratio = seconds(first) / seconds(rescan)
        repeated = seconds(passing) / seconds(rescan)
        print(f"| {labels[walls]} | {time_text(seconds(first))} | {time_text(seconds(passing))} "
              f"| {count_text(passing['calls'])} | {time_text(seconds(rescan))} | {ratio_text(ratio)} "
              f"| <= {limits[walls]:g}x |")
        goals.append((f"host's building, first pass after {edits[walls]} / rescan (repeated pass: "
                      f"{ratio_text(repeated)})", ratio, "x", "<=", limits[walls]))
    print()

    edit_run = run("host/run-of-edits/1000")
    print(f"- A run of {count_text(edit_run['edits'])} edits of one wall each (a different wall every time), the "
          f"old state dropped before each first pass: median first pass {time_text(edit_run['first100'])} over "
          f"the first 100 edits, {time_text(edit_run['last100'])} over the last 100 "
          f"({ratio_text(edit_run['ratio'])}); the slowest pass {time_text(edit_run['slowest'])}.")
    print()
    goals.append(("first pass, last 100 of 1,000 edits / first 100", edit_run["ratio"], "x", "<=", 1.2))

    compare, lookup = (run(f"group/one-change/{figure}/1000000") for figure in ("compare", "lookup"))
    ratio = seconds(compare) / seconds(lookup)
    print("| group of 1,000,000 objects, one object changed | compareTrees | two findEntry "
          "| compareTrees / lookups | goal |")
    print("|---|---:|---:|---:|---:|")
    print(f"| {count_text(compare['objects'])} objects | {time_text(seconds(compare))} "
          f"| {time_text(seconds(lookup))} | {ratio_text(ratio)} | <= 1.5x |")
    goals.append(("group of 10^6, compareTrees one change apart / two findEntry", ratio, "x", "<=", 1.5))
    print()

    print("| equal trees built apart | objects | compareTrees | allocations of one call | bytes allocated |")
    print("|---|---:|---:|---:|---:|")
    shapes = (("group/10", "group of 10"), ("group/1000", "group of 1,000"), ("group/100000", "group of 100,000"),
              ("chain/1000", "chain of 1,000 levels"))
    most = 0
    for shape, label in shapes:
        entry = run(f"equal-apart/{shape}")
        most = max(most, entry["allocs"])
        print(f"| {label} | {count_text(entry['objects'])} | {time_text(seconds(entry))} "
              f"| {count_text(entry['allocs'])} | {count_text(entry['bytes'])} B |")
    goals.append(("allocations of comparing equal trees built apart (most of the four)", most, "", "<=", 0.0))
    print()

    memory = run("memory/host-building")
    print(f"| host's building, heap bytes per object ({count_text(memory['objects'])} objects) | bytes | what |")
    print("|---|---:|---|")
    parts = (("entry", "entry_per_object", "the entry's block with its ownership counts, a map node per parameter"),
             ("path", "path_per_object", "the entry path's segments (two strings each) and names too long to "
                                         "fit in place"),
             ("parameter values", "values_per_object", "what the values hold outside their map nodes: lists, "
                                                       "long texts"),
             ("handles", "handles_per_object", "the entry and subtree handles in each object's node, the index "
                                               "and group objects"),
             ("trie slot", "trie_per_object", "the rest: the trie leaves (name, hash) and branches of every "
                                              "index and group"))
    for label, counter, what in parts:
        print(f"| {label} | {memory[counter]:,.0f} B | {what} |")
    print(f"| total | {memory['live_per_object']:,.0f} B | usable bytes of the blocks the build leaves "
          f"({memory['blocks_per_object']:.2f} blocks per object) |")
    print(f"| total with the allocator's headers | {memory['heap_per_object']:,.0f} B | the heap in use "
          f"(mallinfo2) |")
    print(f"| path text form, once filled | +{memory['text_per_object']:,.0f} B | the cached text of each "
          f"entry's path, filled by its first reader |")
    print()

    shares = sorted({int(name.split("/")[2]) for name in runs if name.startswith("share/pass/")})
    if shares:
        first = run(f"share/pass/{shares[0]}")
        walls, objects = first["walls"], first["objects"]
        print(f"| walls changed (of {count_text(walls)}; {count_text(objects)} objects, 6 agents) | share "
              f"| first pass | repeated pass | calls per pass | rescan | full comparison | first pass / rescan "
              f"| first pass / full |")
        print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        lines = ["# walls changed, share of the walls (%), first pass, repeated pass, rescan, full comparison "
                 "(seconds)"]
        for changed in shares:
            first, passing, rescan, full = (run(f"share/{name}") for name in (
                f"pass/{changed}/first-pass", f"pass/{changed}", f"rescan/{changed}", f"full/{changed}"))
            share = 100.0 * changed / walls
            print(f"| {count_text(changed)} | {share:.3g} % | {time_text(seconds(first))} "
                  f"| {time_text(seconds(passing))} | {count_text(passing['calls'])} | {time_text(seconds(rescan))} "
                  f"| {time_text(seconds(full))} | {ratio_text(seconds(first) / seconds(rescan))} "
                  f"| {ratio_text(seconds(first) / seconds(full))} |")
            lines.append(f"{changed} {share:.6g} {seconds(first):.6g} {seconds(passing):.6g} {seconds(rescan):.6g} "
                         f"{seconds(full):.6g}")
        (results / "pass-vs-share.dat").write_text("\n".join(lines) + "\n")
        print()
    return goals


# The thread goals: the row of the pinned table, the goal, the run with more threads (or the
# default setting), the run with one, the limit of their ratio.
THREAD_GOALS = (
    ("building of 10^6, after 10^5 changed walls",
     "building of 10^6, pass after 10^5 changed walls: 4 threads / 1 thread (taskset 4 cores)",
     "building/pass/changed/100000/first-pass/threads:4", "building/pass/changed/100000/first-pass/threads:1", 0.45),
    ("building of 10^6, after 10^4 changed walls", "same, 10^4 changed walls: 4 threads / 1 thread",
     "building/pass/changed/10000/first-pass/threads:4", "building/pass/changed/10000/first-pass/threads:1", 0.6),
    ("balanced 10^6, one change, 100 agents (the default setting)",
     "pass over one change at 10^6 objects, default / setMaxThreads(1)", "pass/balanced/1000000/first-pass",
     "pass/balanced/1000000/first-pass/threads:1", 1.1),
    ("host's building, 10 % edit, 6 agents", "host's building, first pass after a 10 % edit, 4 threads / 1 thread",
     "host/pass/200/first-pass/threads:4", "host/pass/200/first-pass/threads:1", 0.7),
)


def print_thread_tables(optional_run, runs, pinned):
    """Prints the first pass against the threads (from runs) and the runs pinned to 4 cores; returns the goal rows."""
    curve = "building/pass/changed/100000/first-pass/threads:"
    settings = sorted(int(name[len(curve):]) for name in runs if name.startswith(curve))
    if settings:
        single = optional_run(f"{curve}1")
        print("| pass after 10^5 changed walls against the threads (setMaxThreads) | first pass | / 1 thread "
              "| threads reported |")
        print("|---:|---:|---:|---:|")
        for setting in settings:
            entry = optional_run(f"{curve}{setting}")
            ratio = "–" if single is None else ratio_text(seconds(entry) / seconds(single))
            print(f"| {setting} | {time_text(seconds(entry))} | {ratio} | {count_text(entry['threads'])} |")
        print()
    measured = [(row, goal, optional_run(more, pinned), optional_run(one, pinned), limit)
                for row, goal, more, one, limit in THREAD_GOALS]
    measured = [figures for figures in measured if figures[2] and figures[3]]
    if not measured:
        return []
    print("| first pass, pinned to 4 cores (taskset -c 0-3) | setMaxThreads(4), or the default | threads reported "
          "| setMaxThreads(1) | threads reported |")
    print("|---|---:|---:|---:|---:|")
    for row, _, more, one, _ in measured:
        print(f"| {row} | {time_text(seconds(more))} | {count_text(more['threads'])} "
              f"| {time_text(seconds(one))} | {count_text(one['threads'])} |")
    print()
    return [(goal, seconds(more) / seconds(one), "x", "<=", limit) for _, goal, more, one, limit in measured]

if __name__ == "__main__":
    main()
