#!/usr/bin/env python3
"""Finds the link cycles among the project's libraries.

  cycles.py <links>

<links> has one line per link, "<library> <library it links>". A cycle is a
group of libraries that all reach one another through their links. The check
fails (exit 1, each cycle said) when there is one.
"""

import sys
from collections import defaultdict


def read_links(path):
    graph = defaultdict(set)
    with open(path, encoding="utf-8") as links:
        for line in links:
            words = line.split()
            if len(words) == 2 and words[0] != words[1]:
                graph[words[0]].add(words[1])
                graph[words[1]]
    return graph


def cycles(graph):
    """The strongly connected groups of more than one library (Tarjan's
    algorithm, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return found


def main(arguments):
    if len(arguments) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    found = cycles(read_links(arguments[1]))
    for group in found:
        print("libraries in one link cycle: " + ", ".join(group))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
