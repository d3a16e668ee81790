import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoasterRecord } from '../model/roasterRecord';
import { useConnectionStore } from '../stores/connectionStore';

const execute = vi.hoisted(() => vi.fn());
vi.mock('../automation/executeCommand', () => ({ executeCommand: execute }));

const { EditableControlValue, commandForSensor } = await import('./EditableControlValue');

const controlCommandMap = {
  protocol: 'modbus',
  commands: [
    { id: 'burner_hidden', category: 'slider', visible: false, address: 9 },
    { id: 'burner_set', category: 'slider', address: 0, min: 0, max: 100 },
    { id: 'burner', category: 'slider', address: 1 },
    { id: 'drum_on', category: 'button', address: 2 },
  ],
};

function renderValue(props: Partial<Parameters<typeof EditableControlValue>[0]> = {}) {
  render(<EditableControlValue sensorKey="burner" label="Burner (%)" value={42} offset={5} {...props} />);
}

async function type(text: string, key?: string) {
  const field = screen.getByLabelText('Burner (%)');
  fireEvent.focus(field);
  fireEvent.change(field, { target: { value: text } });
  if (key) fireEvent.keyDown(field, { key });
  fireEvent.blur(field);
  await act(async () => {});
}

describe('EditableControlValue', () => {
  beforeEach(() => {
    execute.mockReset().mockResolvedValue('written');
    useConnectionStore.setState({ status: 'connected', activeRoaster: { id: 'r1', name: 'Sim', controlCommandMap } as unknown as RoasterRecord });
  });
  afterEach(cleanup);

  it.each([
    ['burner', 'burner_set'],
    ['drum', undefined],
    ['damper', undefined],
  ])('the gauge %s matches the first visible slider whose id begins with its key: %s', (sensorKey, id) => {
    expect(commandForSensor(controlCommandMap as never, sensorKey)?.id).toBe(id);
  });

  it.each([
    ['120', 95, 'clamped to max, less the offset'],
    ['-3', -5, 'clamped to min, less the offset'],
    ['62.5', 57.5, 'decimals kept'],
  ])('typing %s writes %s (%s)', async (text, written) => {
    renderValue();
    await type(text);
    expect(execute).toHaveBeenCalledTimes(1);
    expect(execute.mock.calls[0].slice(1)).toEqual(['burner_set', written]);
  });

  it('text that is no number writes nothing and shows the value again', async () => {
    renderValue();
    await type('abc');
    expect(execute).not.toHaveBeenCalled();
    expect(screen.getByLabelText('Burner (%)')).toHaveProperty('value', '42');
  });

  it('Escape restores the shown value, which leaving then writes', async () => {
    renderValue({ value: 40.26, decimalPlaces: 1 });
    await type('99', 'Escape');
    expect(execute.mock.calls[0][2]).toBeCloseTo(40.3 - 5, 10);
  });

  it('is plain text without a connection or without a matching command', () => {
    useConnectionStore.setState({ status: 'disconnected' });
    renderValue();
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.getByText('42')).toBeTruthy();
    cleanup();
    useConnectionStore.setState({ status: 'connected' });
    render(<EditableControlValue sensorKey="drum" label="Drum (Hz)" value={null} />);
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.getByText('-')).toBeTruthy();
  });

  it('a failed write is logged and the field stays usable', async () => {
    execute.mockRejectedValue('Modbus exception');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderValue();
    await type('50');
    expect(warn).toHaveBeenCalledWith('[EditableControlValue] burner_set failed:', 'Modbus exception');
    await type('60');
    expect(execute).toHaveBeenCalledTimes(2);
  });
});
