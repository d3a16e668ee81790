// A gauge's value that the operator can type over when a slider command
// matches the gauge's sensor.

import { useState } from 'react';
import { failureText } from '../bindings/failure';
import { useConnectionStore } from '../stores/connectionStore';
import { normalizeCommandMap } from './commandMap';
import { executeCommand } from './executeCommand';
import { roasterCommandMaps } from './roasterMaps';

interface EditableControlValueProps {
  /** The gauge's register-map key. */
  sensorKey: string;
  value: number | null;
  decimalPlaces?: number;
  /** The sensor's read offset, taken off before the value is written. */
  offset?: number;
  className?: string;
}

export function EditableControlValue({ sensorKey, value, decimalPlaces = 0, offset = 0, className }: EditableControlValueProps) {
  const connected = useConnectionStore((state) => state.status === 'connected');
  const roaster = useConnectionStore((state) => state.activeRoaster);
  const map = normalizeCommandMap(roasterCommandMaps(roaster)?.controlCommandMap);
  const command = map?.commands.find((candidate) => candidate.category === 'slider' && candidate.visible !== false && candidate.id.startsWith(sensorKey));
  const shown = value === null || !Number.isFinite(value) ? '-' : value.toFixed(decimalPlaces);
  const [editing, setEditing] = useState<string | null>(null);
  if (!command || !map || !connected) return <span className={className}>{shown}</span>;

  const commit = () => {
    if (editing === null) return;
    const typed = Number(editing);
    setEditing(null);
    if (editing.trim() === '' || !Number.isFinite(typed)) return;
    const clamped = Math.min(command.max ?? 9999, Math.max(command.min ?? 0, typed));
    executeCommand(map, command.id, clamped - offset).catch((error) => console.warn(`[EditableControlValue] ${command.id} failed:`, failureText(error)));
  };
  return (
    <input
      className={`w-full bg-transparent text-center outline-none focus:ring-1 focus:ring-accent ${className ?? ''}`}
      aria-label={command.id}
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
