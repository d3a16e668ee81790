// The roast's log data on the side panel; a profile loaded for automation
// fills in its weights and product.

import { useEffect, useState } from 'react';
import { kilogramsToDisplay, type WeightUnit } from '../model/units';
import { useAutomationStore } from '../stores/automationStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';

export interface LogData {
  name: string;
  chargeWeight: string;
  dropWeight: string;
  operator: string;
  productId: string;
  notes: string;
}

/** Kilograms in the display unit, as text with all its digits. */
function weightText(kg: number, unit: WeightUnit): string {
  return String(kilogramsToDisplay(kg, unit));
}

export function useLogData(operator = '') {
  const [logData, setLogData] = useState<LogData>({ name: '', chargeWeight: '', dropWeight: '', operator, productId: '', notes: '' });
  const profile = useAutomationStore((s) => s.loadedProfile);

  useEffect(() => {
    if (!profile) return;
    const unit = useGeneralSettingsStore.getState().weightUnit;
    const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
    const start = num(profile.startWeight);
    const end = num(profile.endWeight);
    const product = typeof profile.productId === 'string' && profile.productId ? profile.productId : null;
    setLogData((d) => ({
      ...d,
      ...(start !== null ? { chargeWeight: weightText(start, unit) } : {}),
      ...(end !== null ? { dropWeight: weightText(end, unit) } : {}),
      ...(product ? { productId: product } : {}),
    }));
  }, [profile]);

  return [logData, setLogData] as const;
}
