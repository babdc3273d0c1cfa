// One spread of a binder: its one or two pages of pockets. Pockets move by dragging (at once
// with a mouse, after a still press by touch) or from the keyboard: Space picks a pocket up,
// the arrow keys carry it, Space or Enter puts it down and Escape puts it back.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { PlaceholderPrefs, Spread } from "@quorvel/domain";
import { CardPicture } from "@/components/card-picture";
import { m } from "@/paraglide/messages.js";
import type { BinderPages, Slot } from "./api";
import { PlaceholderPocket } from "./placeholder-pocket";
import { arrowTarget, type Move, movesFor, pocketsOfPage, swipeDirection, TOUCH_HOLD_MS, TOUCH_SLOP_PX } from "./model";

type Press = { slot: Slot | null; x: number; y: number; touch: boolean; timer: number | null };

export function SpreadView({
  pages,
  loading = false,
  spread,
  pocketCount,
  prefs,
  onOpen,
  onMove,
  onTurn,
  onShowPosition,
}: {
  pages: BinderPages;
  /** The pages on show are still being read: their pockets wait, quietly pulsing. */
  loading?: boolean;
  spread: Spread;
  pocketCount: number;
  prefs: PlaceholderPrefs;
  onOpen: (slot: Slot) => void;
  onMove: (moves: Move[]) => void;
  onTurn: (direction: -1 | 1) => void;
  /** Shows the spread that holds a pocket, when a carried pocket leaves the one shown. */
  onShowPosition: (position: number) => void;
}) {
  const [drag, setDrag] = useState<{ slot: Slot; over: number } | null>(null);
  const [announce, setAnnounce] = useState("");
  const press = useRef<Press | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const layout = pages.binder;

  // The pocket being carried by keyboard keeps the focus as it moves, across page turns too.
  useEffect(() => {
    if (!drag) return;
    root.current?.querySelector<HTMLElement>(`[data-position="${drag.over}"]`)?.focus();
  }, [drag]);

  const drop = (slot: Slot, target: number) => {
    setDrag(null);
    const moves = movesFor(pages, slot, target);
    if (moves.length) {
      onMove(moves);
      setAnnounce(m.binders_pocket_dropped({ position: target + 1 }));
    }
  };

  const clearPress = () => {
    if (press.current?.timer) window.clearTimeout(press.current.timer);
    press.current = null;
  };

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    const cell = (e.target as HTMLElement).closest<HTMLElement>("[data-position]");
    const slot = cell?.dataset.slot ? findSlot(pages, cell.dataset.slot) : null;
    const touch = e.pointerType !== "mouse";
    const started: Press = { slot, x: e.clientX, y: e.clientY, touch, timer: null };
    if (slot && touch)
      started.timer = window.setTimeout(() => {
        if (press.current === started) setDrag({ slot, over: slot.position });
      }, TOUCH_HOLD_MS);
    press.current = started;
  };

  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const p = press.current;
    if (!p) return;
    const dist = Math.hypot(e.clientX - p.x, e.clientY - p.y);
    if (!drag) {
      if (p.touch && dist > TOUCH_SLOP_PX && p.timer) {
        window.clearTimeout(p.timer);
        p.timer = null;
      }
      if (!p.touch && p.slot && dist > 3) setDrag({ slot: p.slot, over: p.slot.position });
      return;
    }
    e.preventDefault();
    const cell = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>("[data-position]");
    if (cell) setDrag({ ...drag, over: Number(cell.dataset.position) });
  };

  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    const p = press.current;
    clearPress();
    if (!p) return;
    if (drag) {
      if (drag.over === drag.slot.position) {
        setDrag(null);
        onOpen(drag.slot);
      } else drop(drag.slot, drag.over);
      return;
    }
    const turn = p.touch ? swipeDirection(e.clientX - p.x, e.clientY - p.y) : 0;
    if (turn) onTurn(turn);
    else if (p.slot && Math.hypot(e.clientX - p.x, e.clientY - p.y) <= TOUCH_SLOP_PX) onOpen(p.slot);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>, position: number, slot: Slot | null) => {
    if (drag) {
      if (e.key.startsWith("Arrow")) {
        e.preventDefault();
        const over = arrowTarget(drag.over, e.key, layout, pocketCount);
        setDrag({ ...drag, over });
        onShowPosition(over);
      } else if (e.key === " " || e.key === "Enter") {
        e.preventDefault();
        drop(drag.slot, drag.over);
      } else if (e.key === "Escape") {
        e.preventDefault();
        setDrag(null);
        setAnnounce(m.binders_pocket_cancelled());
      }
      return;
    }
    if (e.key === " " && slot) {
      e.preventDefault();
      setDrag({ slot, over: position });
      setAnnounce(m.binders_pocket_picked({ name: slot.item.name }));
    } else if (e.key === "Enter" && slot) {
      e.preventDefault();
      onOpen(slot);
    }
  };

  return (
    <div
      ref={root}
      className="flex select-none justify-center gap-2 sm:gap-4"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={() => {
        clearPress();
        setDrag(null);
      }}
      data-testid="binder-spread"
      aria-busy={loading || undefined}
    >
      {(["left", "right"] as const).map((side, i) => {
        const page = spread[i];
        return page === null ? (
          <div key={side} className="hidden w-full max-w-md flex-1 sm:block" aria-hidden="true" />
        ) : (
          <section
            key={page}
            aria-label={m.binders_page_label({ page: page + 1 })}
            className="w-full max-w-md flex-1 rounded-2xl border border-zinc-200 bg-zinc-50 p-2 shadow-inner sm:p-3 dark:border-zinc-800 dark:bg-zinc-950"
          >
            <div
              className="grid gap-1.5 sm:gap-2"
              style={{ gridTemplateColumns: `repeat(${layout.pageCols}, minmax(0, 1fr))` }}
            >
              {pocketsOfPage(pages, page).map(({ position, slot }) => (
                <Pocket
                  key={position}
                  position={position}
                  slot={slot}
                  prefs={prefs}
                  loading={loading}
                  carried={drag?.slot.id === slot?.id && slot !== null}
                  target={drag !== null && drag.over === position}
                  onKeyDown={(e) => onKeyDown(e, position, slot)}
                />
              ))}
            </div>
            <p className="mt-2 text-center text-xs text-zinc-500 tabular-nums">{page + 1}</p>
          </section>
        );
      })}
      <p aria-live="polite" className="sr-only">
        {announce}
      </p>
    </div>
  );
}

function findSlot(pages: BinderPages, id: string): Slot | null {
  for (const p of pages.pages) for (const s of p.slots) if (s.id === id) return s;
  return null;
}

function Pocket({
  position,
  slot,
  prefs,
  loading,
  carried,
  target,
  onKeyDown,
}: {
  position: number;
  slot: Slot | null;
  prefs: PlaceholderPrefs;
  loading: boolean;
  carried: boolean;
  target: boolean;
  onKeyDown: (e: KeyboardEvent<HTMLButtonElement>) => void;
}) {
  const label = slot
    ? slot.copy
      ? m.binders_pocket_owned({ position: position + 1, name: slot.item.name })
      : m.binders_pocket_planned({ position: position + 1, name: slot.item.name })
    : m.binders_pocket_empty({ position: position + 1 });
  return (
    <button
      type="button"
      data-position={position}
      data-slot={slot?.id}
      aria-label={label}
      aria-pressed={carried || undefined}
      onKeyDown={onKeyDown}
      className={`relative rounded-lg outline-offset-2 transition focus-visible:outline-2 focus-visible:outline-amber-500 ${
        target ? "ring-2 ring-amber-500" : ""
      } ${carried ? "opacity-40" : ""} ${slot ? "cursor-grab" : "cursor-default"}`}
      style={{ touchAction: "pan-y" }}
    >
      {slot === null ? (
        <div
          className={`aspect-[63/88] w-full rounded-lg border border-zinc-200 bg-white/60 dark:border-zinc-800 dark:bg-zinc-900/60 ${
            loading ? "animate-pulse motion-reduce:animate-none" : ""
          }`}
        />
      ) : slot.copy ? (
        <CardPicture item={slot.item} decorative />
      ) : (
        <PlaceholderPocket item={slot.item} prefs={prefs} />
      )}
    </button>
  );
}
