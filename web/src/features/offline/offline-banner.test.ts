import { describe, expect, it } from "vitest";
import { bannerContent } from "./offline-banner";
import { createOfflineState, INITIAL_SNAPSHOT, type OfflineSnapshot } from "@/lib/offline/offline-state";

const op = (kind: "add" | "remove", label?: string) => ({
  id: "1",
  kind,
  itemId: "sv1-1",
  variant: "normal",
  createdAt: "2026-01-01T00:00:00Z",
  label,
});
const at = (patch: Partial<OfflineSnapshot>): OfflineSnapshot => ({ ...INITIAL_SNAPSHOT, ...patch });

describe("offline banner", () => {
  it.each<[string, OfflineSnapshot, boolean, string | null, string | null]>([
    ["online with nothing to do", at({}), true, null, null],
    [
      "a flush running",
      at({ syncing: true, pending: 2, offline: true, savedAt: 5 }),
      true,
      "Syncing your changes…",
      "2 changes waiting to sync",
    ],
    ["saved answers served", at({ offline: true, savedAt: 5 }), false, "Offline, showing saved data from T5", null],
    [
      "device offline, nothing saved",
      at({ pending: 1 }),
      false,
      "Offline. Changes are saved and sync when you are back online.",
      "1 changes waiting to sync",
    ],
    [
      "online with changes waiting",
      at({ pending: 3 }),
      true,
      "Back online soon: your changes are waiting to sync",
      "3 changes waiting to sync",
    ],
  ])("%s", (_name, snapshot, online, headline, pendingLine) => {
    const content = bannerContent(snapshot, online, (ms) => `T${ms}`);
    if (headline === null && pendingLine === null) return expect(content).toBeNull();
    expect(content?.headline).toBe(headline);
    expect(content?.pendingLine).toBe(pendingLine);
  });

  it("lists each refused change with its sign, label and reason until dismissed", () => {
    const state = createOfflineState(
      at({
        conflicts: [
          { op: op("remove", "Pikachu"), reason: "not_owned" },
          { op: op("add"), reason: "gone" },
        ],
      }),
    );
    const content = bannerContent(state.getSnapshot(), true);
    expect(content?.conflicts).toEqual({
      title: "2 changes could not be applied",
      lines: [
        "−1 Pikachu: no copy left to remove (it was removed or sold meanwhile)",
        "+1 sv1-1: the card no longer exists",
      ],
    });
    state.dismissConflicts();
    expect(bannerContent(state.getSnapshot(), true)).toBeNull();
  });
});
