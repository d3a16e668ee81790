import i18n from '../i18n';
import { act, render, screen } from '@testing-library/react';
import { afterAll, beforeEach, describe, expect, it } from 'vitest';
import type { RoasterRecord } from '../model/roasterRecord';
import { useConnectionStore } from '../stores/connectionStore';
import { useRoastingStore } from '../stores/roastingStore';
import { GaugePanel } from './GaugePanel';

const point = { sessionId: 'live', timestamp: 5, bt: 150, et: 200, ror: 5, airRor: 3, power: 60, drumSpeed: 45, pressure: 30, airflow: 70 };

beforeEach(() => {
  useRoastingStore.getState().reset();
  useRoastingStore.setState({ latestPoint: point });
  useConnectionStore.setState({ status: 'disconnected', activeRoaster: null });
});
afterAll(() => i18n.changeLanguage('en'));

const cardText = (key: string) => screen.getByTestId(`gauge-${key}`).textContent;

describe('GaugePanel without a register map', () => {
  it.each([
    ['en', { bean: 'ΔBT (20s)', burner: 'Burner (%)60', drum: 'Drum (Hz)45', damper: 'Damper (%)30', damper_per: 'Damper % (%)70' }],
    ['ko', { bean: 'ΔBT (20s)', burner: '버너 (%)60', drum: '드럼 (Hz)45', damper: '댐퍼 (%)30', damper_per: '댐퍼 % (%)70' }],
    ['ja', { bean: 'ΔBT (20s)', burner: 'バーナー (%)60', drum: 'ドラム (Hz)45', damper: 'ダンパー (%)30', damper_per: 'ダンパー % (%)70' }],
    ['zh', { bean: 'ΔBT (20s)', burner: '火力 (%)60', drum: '滚筒 (Hz)45', damper: '风门 (%)30', damper_per: '风门 % (%)70' }],
  ])('names the built-in sensors in %s', async (language, expected) => {
    await act(() => i18n.changeLanguage(language));
    render(<GaugePanel onCountdownComplete={() => {}} />);
    for (const [key, text] of Object.entries(expected)) expect(cardText(key), key).toContain(text);
  });

  it('keeps the register map’s own sensor names whatever the language', async () => {
    await act(() => i18n.changeLanguage('ko'));
    const registerMap = JSON.stringify({
      protocol: 'modbus',
      sensors: { bt: { name: 'Bean probe', unit: '°C' }, burner: { name: 'Gas valve', unit: '%', decimalPlaces: 0 } },
    });
    useConnectionStore.setState({ activeRoaster: { id: 'r', name: 'R', registerMap } as unknown as RoasterRecord });
    render(<GaugePanel onCountdownComplete={() => {}} />);
    expect(cardText('bean')).toContain('ΔBean probe (20s)');
    expect(cardText('burner')).toContain('Gas valve (%)60');
  });
});
