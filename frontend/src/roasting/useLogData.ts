// The roast's log data on the side panel: the operator is the signed-in
// user; a profile loaded for automation fills in its weights and product.

import { useEffect, useRef, useState } from 'react';
import { kilogramsToDisplay, type WeightUnit } from '../model/units';
import { useAuthStore } from '../cloud/authStore';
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

export function useLogData() {
  // The signed-in user's name, else e-mail.
  const signedIn = useAuthStore((s) => (s.user ? s.user.name || s.user.email : ''));
  const [logData, setLogData] = useState<LogData>({ name: '', chargeWeight: '', dropWeight: '', operator: signedIn, productId: '', notes: '' });
  const profile = useAutomationStore((s) => s.loadedProfile);
  const shownUser = useRef(signedIn);

  useEffect(() => {
    const previous = shownUser.current;
    shownUser.current = signedIn;
    // A user who signs in later fills the field, unless the operator typed another name.
    setLogData((d) => (d.operator === previous ? { ...d, operator: signedIn } : d));
  }, [signedIn]);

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
