// Slider commands as rows of a value field and four step buttons. Several
// quick steps write once, a second after the last.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText } from '../bindings/failure';
import { hapticImpact } from '../bindings/shell';
import type { RecordedPoint } from '../model/roastRecords';
import { useConnectionStore } from '../stores/connectionStore';
import { noteOwnWrite, withdrawOwnWrite } from '../stores/ownWrites';
import { useRoastingStore } from '../stores/roastingStore';
import { visibleCommands, type CommandDefinition, type CommandMap } from '../model/commandMap';
import { commandLabel } from '../automation/commandLabel';
import { sliderControlEvent } from '../automation/controlEventType';
import { executeCommand } from '../automation/executeCommand';
import { roasterCommandMaps } from '../automation/roasterMaps';

const STEP_DELAY_MS = 1000;
const STEPS = [-5, -1, 1, 5] as const;

function reportedValue(point: RecordedPoint | null, id: string): number | null {
  for (const block of point?.dbBlocks ?? []) {
    if (block.parsed && Object.hasOwn(block.parsed, id)) {
      const value = block.parsed[id];
      return typeof value === 'number' && Number.isFinite(value) ? value : null;
    }
  }
  return null;
}

function SliderRow({ map, command }: { map: CommandMap; command: CommandDefinition }) {
  const { t, i18n } = useTranslation();
  const connected = useConnectionStore((state) => state.status === 'connected');
  const current = useRoastingStore((state) => reportedValue(state.latestPoint, command.id));
  const [busy, setBusy] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [pending, setPending] = useState<number | null>(null);
  const pendingRef = useRef<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const min = command.min ?? 0;
  const max = command.max ?? 100;
  const clamp = (value: number) => Math.min(max, Math.max(min, value));

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const write = async (value: number) => {
    const clamped = clamp(value);
    setEditing(null);
    if (!connected) return;
    setBusy(true);
    const kind = sliderControlEvent(command.id);
    // Noted before the write: the controller may report the new value before the write is acknowledged.
    const note = kind && useRoastingStore.getState().isRoasting ? noteOwnWrite(kind.type, clamped) : null;
    // Whether the controller took the value: the write was acknowledged, or its
    // echo already showed it whatever the answer. A write that did not happen is no event.
    let reached = false;
    try {
      const outcome = await executeCommand(map, command.id, clamped);
      reached = outcome === 'written' || withdrawOwnWrite(note);
    } catch (error) {
      reached = withdrawOwnWrite(note);
      console.warn(`[ControlCommandBar] ${command.id} failed:`, failureText(error));
    } finally {
      setBusy(false);
    }
    const roasting = useRoastingStore.getState();
    if (reached && roasting.isRoasting && kind) {
      const last = roasting.dataPoints[roasting.dataPoints.length - 1];
      roasting.addControlEvent({ timestamp: last ? last.timestamp : 0, type: kind.type, value: clamped, label: `${kind.letter}${clamped}` });
    }
  };
  /** `from`: a value typed into the field, which the step starts from. */
  const step = (delta: number, from: number | null = null) => {
    hapticImpact().catch(() => {});
    const next = clamp((from ?? pendingRef.current ?? current ?? min) + delta);
    pendingRef.current = next;
    setPending(next);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      const value = pendingRef.current;
      pendingRef.current = null;
      setPending(null);
      if (value !== null) void write(value);
    }, STEP_DELAY_MS);
  };
  const shown = editing ?? (pending !== null ? String(pending) : current !== null ? String(current) : '-');
  const label = commandLabel(command.labelKey, t, i18n.exists) || command.id;
  return (
    <div className="flex flex-col gap-1">
      <span className="truncate text-xs text-text-secondary">{command.unit ? `${label} (${command.unit})` : label}</span>
      <div className="flex items-center justify-between gap-1">
      {STEPS.filter((delta) => delta < 0).map((delta) => (
        <button key={delta} type="button" className="rounded border border-border px-1.5 text-xs hover:bg-surface-hover disabled:opacity-40" disabled={!connected || busy} onClick={() => step(delta)}>
          {String(delta)}
        </button>
      ))}
      <input
        className="w-16 min-w-0 flex-1 rounded border border-border bg-input-bg px-1 py-0.5 text-right text-sm disabled:opacity-40"
        aria-label={label}
        disabled={!connected}
        value={shown}
        onFocus={() => setEditing(current !== null ? String(current) : '')}
        onChange={(event) => {
          // Typing over a stepped value replaces it: only what is typed is written.
          if (timer.current) clearTimeout(timer.current);
          pendingRef.current = null;
          setPending(null);
          setEditing(event.target.value);
        }}
        onBlur={() => {
          if (editing === null) return;
          const typed = Number.parseInt(editing, 10);
          if (Number.isNaN(typed)) setEditing(null);
          else void write(typed);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') event.currentTarget.blur();
          if (event.key === 'Escape') setEditing(current !== null ? String(current) : '');
          if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
            // The step replaces the typed text: only the stepped value is written,
            // once, when the step timer runs out (leaving the field then writes nothing).
            event.preventDefault();
            const typed = editing === null ? Number.NaN : Number.parseInt(editing, 10);
            setEditing(null);
            step((event.key === 'ArrowUp' ? 1 : -1) * (command.step ?? 1), Number.isNaN(typed) ? null : typed);
          }
        }}
      />
      {STEPS.filter((delta) => delta > 0).map((delta) => (
        <button key={delta} type="button" className="rounded border border-border px-1.5 text-xs hover:bg-surface-hover disabled:opacity-40" disabled={!connected || busy} onClick={() => step(delta)}>
          {`+${delta}`}
        </button>
      ))}
      </div>
    </div>
  );
}

/** The gauge panel's "controlSliders" item. */
export function ControlCommandBar() {
  const roaster = useConnectionStore((state) => state.activeRoaster);
  const map = roasterCommandMaps(roaster)?.controlCommandMap;
  const commands = visibleCommands(map, 'slider');
  if (!map || commands.length === 0) return null;
  return (
    <div className="flex flex-col gap-1.5 rounded-lg border border-border bg-surface p-2" data-testid="control-sliders">
      {commands.map((command) => (
        <SliderRow key={command.id} map={map} command={command} />
      ))}
    </div>
  );
}
