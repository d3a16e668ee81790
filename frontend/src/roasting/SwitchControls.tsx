// The roaster's switches: cards in the side drawer, compact buttons in the side panel.

import { useState } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { hapticImpact } from '../bindings/shell';
import { failureText } from '../bindings/failure';
import { useConnectionStore } from '../stores/connectionStore';
import { visibleCommands, type CommandDefinition, type CommandMap } from '../model/commandMap';
import { commandLabel } from '../automation/commandLabel';
import { executeCommand } from '../automation/executeCommand';
import { roasterCommandMaps } from '../automation/roasterMaps';

function useSwitchMap(): CommandMap | undefined {
  const roaster = useConnectionStore((state) => state.activeRoaster);
  return roasterCommandMaps(roaster)?.switchCommandMap;
}

/** Presses one switch: busy while its writes run, ignored when busy or not connected. */
function usePress(map: CommandMap | undefined, command: CommandDefinition, tag: string) {
  const connected = useConnectionStore((state) => state.status === 'connected');
  const [busy, setBusy] = useState(false);
  const press = async () => {
    if (busy || !connected || !map) return;
    setBusy(true);
    hapticImpact().catch(() => {});
    try {
      await executeCommand(map, command.id, typeof command.value === 'number' ? command.value : 1);
    } catch (error) {
      console.warn(`[${tag}] ${command.id} failed:`, failureText(error));
    } finally {
      setBusy(false);
    }
  };
  return { press, busy, disabled: busy || !connected };
}

function SwitchCard({ map, command }: { map: CommandMap; command: CommandDefinition }) {
  const { t, i18n } = useTranslation();
  const { press, busy, disabled } = usePress(map, command, 'SwitchCard');
  const label = commandLabel(command.labelKey, t, i18n.exists) || command.id;
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-border bg-surface px-3 py-2">
      <div className="text-sm leading-tight font-medium break-words">{label}</div>
      <div className="flex items-center justify-between gap-2">
        <span className="rounded bg-surface-hover px-1.5 text-[10px] text-text-secondary">{t('roasting:sidebar.off')}</span>
        <button
          type="button"
          title={label}
          aria-label={label}
          disabled={disabled}
          onClick={() => void press()}
          className={`flex h-9 w-9 shrink-0 items-center justify-center rounded-full border border-border hover:bg-surface-hover disabled:opacity-40 ${busy ? 'animate-pulse' : ''}`}
        >
          <PowerIcon />
        </button>
      </div>
    </div>
  );
}

function PowerIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" aria-hidden="true">
      <path d="M8 1.5v6" />
      <path d="M4.5 3.8a5.5 5.5 0 1 0 7 0" />
    </svg>
  );
}

/** The side drawer's grid of switch cards. */
export function SwitchCards() {
  const { t } = useTranslation();
  const map = useSwitchMap();
  const commands = visibleCommands(map);
  if (!map || commands.length === 0) return <p className="text-sm text-text-secondary">{t('roasting:connectionNone')}</p>;
  return (
    <div className="grid grid-cols-2 gap-2">
      {commands.map((command) => (
        <SwitchCard key={command.id} map={map} command={command} />
      ))}
    </div>
  );
}

function CompactSwitchButton({ map, command }: { map: CommandMap; command: CommandDefinition }) {
  const { t, i18n } = useTranslation();
  const { press, busy, disabled } = usePress(map, command, 'CompactSwitchButton');
  const label = commandLabel(command.labelKey, t, i18n.exists) || command.id;
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={() => void press()}
      className={`truncate rounded-md border border-border px-2 py-1 text-xs hover:bg-surface-hover disabled:opacity-40 ${busy ? 'animate-pulse' : ''}`}
    >
      {label}
    </button>
  );
}

/** A group's heading: its entry under "group." of the command table, else as a command label. */
function groupLabel(group: string, t: TFunction, exists: (key: string) => boolean): string {
  return exists(`command:group.${group}`) ? t(`command:group.${group}`) : commandLabel(group, t, exists);
}

/** The side panel's switch buttons, grouped in the order of each group's first member. */
export function CompactSwitchButtons() {
  const { t, i18n } = useTranslation();
  const map = useSwitchMap();
  const commands = visibleCommands(map);
  if (!map || commands.length === 0) return <p className="p-2 text-sm text-text-secondary">{t('roasting:connectionNone')}</p>;
  const groups: Array<{ name: string | undefined; commands: CommandDefinition[] }> = [];
  for (const command of commands) {
    const group = groups.find((candidate) => candidate.name === command.group);
    if (group) group.commands.push(command);
    else groups.push({ name: command.group, commands: [command] });
  }
  return (
    <div className="flex flex-col gap-2 p-2">
      {groups.map((group, index) => (
        <div key={group.name ?? ''} className={index > 0 ? 'border-t border-border pt-2' : ''}>
          {group.name && <div className="mb-1 text-xs font-medium text-text-secondary">{groupLabel(group.name, t, i18n.exists)}</div>}
          <div className="grid grid-cols-2 gap-1">
            {group.commands.map((command) => (
              <CompactSwitchButton key={command.id} map={map} command={command} />
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}
