import { beforeEach, describe, expect, it, vi } from 'vitest';

const sources = vi.hoisted(() => ({ builtIn: [] as unknown[], userRows: [] as unknown[] }));
vi.mock('../bridge', () => ({ isInShell: () => true }));
vi.mock('../bindings/database', () => ({ dbQuery: async () => sources.userRows }));
vi.mock('../cloud/presetSync', () => ({ pullBuiltInPresets: async () => sources.builtIn }));

import { usePresetStore } from '../stores/presetStore';
import { loadPresets } from './usePresets';

const userRow = (id: string, registerMap: string | null) => ({ id, name: `Mine ${id}`, source: 'user', register_map: registerMap });

beforeEach(() => usePresetStore.setState({ presets: [], error: null }));

describe('loading presets', () => {
  it('skips one user preset whose register map cannot be read and keeps the others, built-in ones included', async () => {
    sources.builtIn = [{ id: 'built', name: 'Built-in', source: 'built-in' }];
    sources.userRows = [userRow('good', '{"protocol":"modbus","sensors":{}}'), userRow('bad', '{"protocol": '), userRow('plain', null)];
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await loadPresets();
    expect(usePresetStore.getState().presets.map((preset) => preset.id)).toEqual(['built', 'good', 'plain']);
    expect(usePresetStore.getState().error).toBeNull();
  });
});
