// A roaster's command maps: the table that names every controller write and
// says how it is encoded for the controller's protocol.

export interface CommandDefinition {
  id: string;
  labelKey?: string;
  category?: string;
  group?: string;
  visible?: boolean;
  displayOrder?: number;
  triggerEnabled?: boolean;
  dbNumber?: number;
  byteOffset?: number;
  bitOffset?: number;
  address?: number;
  unitId?: number;
  writeType?: string;
  value?: number;
  inverted?: boolean;
  min?: number;
  max?: number;
  step?: number;
  scale?: number;
  unit?: string;
  writeOffset?: number;
  // Keys the front end does not know travel along untouched.
  [key: string]: unknown;
}

export interface CommandMap {
  protocol?: string;
  commands: CommandDefinition[];
  [key: string]: unknown;
}

export interface RoasterCommandMaps {
  switchCommandMap?: CommandMap;
  controlCommandMap?: CommandMap;
  commandMap?: CommandMap;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Fills the defaults a widget relies on; a map without a command list is no map. */
export function normalizeCommandMap(raw: unknown): CommandMap | undefined {
  if (!isObject(raw) || !Array.isArray(raw.commands)) return undefined;
  const commands = (raw.commands as unknown[])
    .filter((command): command is CommandDefinition => isObject(command) && typeof command.id === 'string')
    .map((command, index) => {
      const normalized: CommandDefinition = {
        ...command,
        displayOrder: command.displayOrder ?? index,
        visible: command.visible ?? true,
      };
      if (command.category === 'slider') {
        normalized.min = command.min ?? 0;
        normalized.max = command.max ?? 100;
        normalized.step = command.step ?? 1;
        normalized.scale = command.scale ?? 1;
        normalized.unit = command.unit ?? '';
      }
      return normalized;
    });
  return { ...raw, commands } as CommandMap;
}

function parseMapText(text: unknown): unknown {
  if (typeof text !== 'string') return text ?? undefined;
  let parsed: unknown = JSON.parse(text);
  if (typeof parsed === 'string') parsed = JSON.parse(parsed);
  return parsed;
}

function hasText(value: unknown): boolean {
  return typeof value === 'string' && value.length > 0;
}

/** The three command-map columns of a roasters row (or a preset's objects) as the maps in force. */
export function parseRoasterCommandMaps(columns: {
  switch_command_map?: unknown;
  control_command_map?: unknown;
  command_map?: unknown;
}): RoasterCommandMaps {
  const { switch_command_map: switchText, control_command_map: controlText, command_map: combinedText } = columns;
  if (hasText(switchText) || hasText(controlText) || isObject(switchText) || isObject(controlText)) {
    const maps: RoasterCommandMaps = {
      switchCommandMap: normalizeCommandMap(parseMapText(switchText)),
      controlCommandMap: normalizeCommandMap(parseMapText(controlText)),
    };
    const combined = parseMapText(combinedText);
    if (isObject(combined)) maps.commandMap = combined as CommandMap;
    return maps;
  }
  const combined = parseMapText(combinedText);
  if (!isObject(combined)) return {};
  const commands = Array.isArray(combined.commands) ? (combined.commands as CommandDefinition[]) : [];
  const side = (category: string) => {
    const own = commands.filter((command) => isObject(command) && command.category === category);
    return own.length > 0 ? normalizeCommandMap({ protocol: combined.protocol, commands: own }) : undefined;
  };
  return { switchCommandMap: side('button'), controlCommandMap: side('slider'), commandMap: combined as CommandMap };
}

/** The first command of the map with this id. */
export function findCommand(map: CommandMap | null | undefined, id: string): CommandDefinition | undefined {
  return map?.commands.find((command) => command.id === id);
}

/** Visible commands in widget order (an absent order counts as 0). */
export function visibleCommands(map: CommandMap | null | undefined, category?: string): CommandDefinition[] {
  return (map?.commands ?? [])
    .filter((command) => command.visible !== false && (category === undefined || command.category === category))
    .sort((a, b) => (a.displayOrder ?? 0) - (b.displayOrder ?? 0));
}
