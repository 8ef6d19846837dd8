#!/usr/bin/env python3
"""Folder-level include graph of the libraries, as a dot file on standard output.

Checks the layering rules on the way and exits with status 1, naming each offending include, when
Platform includes the application, ScreenSaveKit includes anything but HerdrClient, the screen-saver
program anything but ScreenSaveKit and HerdrClient, the view model
includes a view folder or the shell, or a view folder includes one that is not below it.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
VIEW_FOLDERS = {"Vadoz", "Expanded", "AskDetail", "Onboarding", "SettingsWindow", "ScreenSave"}
# View folders that compose others, each above the ones it may include: the open vadoz lays out the
# ask's detail views. The other view folders are peers and include none.
VIEW_ORDER = ["Expanded", "AskDetail"]


def below(low, high):
    """True when view folder `high` sits below `low`, so that `low` may include it."""
    return low in VIEW_ORDER and high in VIEW_ORDER and VIEW_ORDER.index(high) > VIEW_ORDER.index(low)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder(path):
    """VelquinApp/<sub>, Platform, VelquinPiExtension and HerdrClient as one node each; None outside the libraries."""
    parts = pathlib.PurePosixPath(path).parts
    if len(parts) >= 3 and parts[0] == "VelquinApp":
        return "VelquinApp/" + parts[1]
    if parts and parts[0] in ("Platform", "HerdrClient", "VelquinPiExtension", "ScreenSaveKit", "ScreenSaverProgram"):
        return parts[0]
    return None


def main():
    edges = {}
    faults = []
    for source in sorted(ROOT.glob("*/**/*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        relative = source.relative_to(ROOT).as_posix()
        start = folder(relative)
        if start is None:
            continue
        for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
            end = folder(included)
            if end is None or end == start:
                continue
            edges.setdefault((start, end), []).append(relative)
            low, high = start.split("/")[-1], end.split("/")[-1]
            if start == "Platform" and end.startswith("VelquinApp"):
                faults.append(f"{relative}: Platform includes {included}")
            # Shared with the screen-saver program, which has no application or platform layer.
            if start == "ScreenSaveKit" and end != "HerdrClient":
                faults.append(f"{relative}: ScreenSaveKit includes {included}")
            # A program of its own beside the application, built from the shared files alone.
            if start == "ScreenSaverProgram" and end not in ("ScreenSaveKit", "HerdrClient"):
                faults.append(f"{relative}: ScreenSaverProgram includes {included}")
            if low == "ViewModel" and (high in VIEW_FOLDERS or high == "Shell"):
                faults.append(f"{relative}: the view model includes {included}")
            if low in VIEW_FOLDERS and high in VIEW_FOLDERS and not below(low, high):
                faults.append(f"{relative}: view folder {low} includes {included}")

    print("digraph includes {")
    print("  rankdir=TB; node [shape=box, fontname=\"DejaVu Sans\"];")
    for (start, end), sources in sorted(edges.items()):
        print(f'  "{start}" -> "{end}" [label="{len(sources)}"];')
    print("}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
