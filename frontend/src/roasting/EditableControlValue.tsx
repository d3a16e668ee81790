// A gauge's value that the operator can type over when a slider command
// matches the gauge's sensor.

import { useState, type CSSProperties } from 'react';
import { failureText } from '../bindings/failure';
import { useConnectionStore } from '../stores/connectionStore';
import type { CommandDefinition, CommandMap } from '../model/commandMap';
import { executeCommand } from '../automation/executeCommand';
import { roasterCommandMaps } from '../automation/roasterMaps';

interface EditableControlValueProps {
  /** The gauge's register-map key. */
  sensorKey: string;
  /** The gauge's visible label, also the field's accessible name. */
  label: string;
  value: number | null;
  decimalPlaces?: number;
  /** The sensor's read offset, taken off before the value is written. */
  offset?: number;
  className?: string;
  style?: CSSProperties;
}

/** The first visible slider, in stored order, whose id begins with the sensor key. */
export function commandForSensor(map: CommandMap | undefined, sensorKey: string): CommandDefinition | undefined {
  return map?.commands.find((command) => command.category === 'slider' && command.visible !== false && command.id.startsWith(sensorKey));
}

/** What a typed text writes: clamped to the command's range, less the sensor's offset; null when it is no number. */
export function typedControlValue(text: string, command: CommandDefinition, offset: number): number | null {
  const typed = Number(text);
  if (text.trim() === '' || !Number.isFinite(typed)) return null;
  return Math.min(command.max ?? 9999, Math.max(command.min ?? 0, typed)) - offset;
}

export function EditableControlValue({ sensorKey, label, value, decimalPlaces = 0, offset = 0, className, style }: EditableControlValueProps) {
  const connected = useConnectionStore((state) => state.status === 'connected');
  const map = roasterCommandMaps(useConnectionStore((state) => state.activeRoaster))?.controlCommandMap;
  const command = commandForSensor(map, sensorKey);
  const shown = value === null || !Number.isFinite(value) ? '-' : value.toFixed(decimalPlaces);
  const [editing, setEditing] = useState<string | null>(null);
  if (!command || !map || !connected)
    return (
      <div className={className} style={style}>
        {shown}
      </div>
    );

  const commit = () => {
    if (editing === null) return;
    const written = typedControlValue(editing, command, offset);
    setEditing(null);
    if (written === null) return;
    executeCommand(map, command.id, written).catch((error) => console.warn(`[EditableControlValue] ${command.id} failed:`, failureText(error)));
  };
  return (
    <input
      className={`w-full min-w-0 rounded-t border-b border-dashed border-border bg-transparent outline-none hover:bg-surface-hover focus:ring-1 focus:ring-accent ${className ?? ''}`}
      style={style}
      aria-label={label}
      value={editing ?? shown}
      onFocus={() => setEditing(shown)}
      onChange={(event) => setEditing(event.target.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === 'Enter') event.currentTarget.blur();
        if (event.key === 'Escape') setEditing(shown);
      }}
    />
  );
}
