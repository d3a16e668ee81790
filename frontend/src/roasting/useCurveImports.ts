// Importing an Artisan log as the reference curve (native menu) or as the
// background curve (Ctrl/Cmd+B).

import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { useToast } from '../controls/ToastProvider';
import { failureText } from '../bindings/failure';
import { importArtisan, type ImportResult } from '../bindings/importExport';
import { ARTISAN_LOG_FILTER, openFileDialog } from '../bindings/shell';
import { useBackgroundCurveStore } from '../stores/backgroundCurveStore';
import { useReferenceCurveStore } from '../stores/referenceCurveStore';
import { overlayCurveFromImport } from '../model/overlayCurve';
import { formatClock } from '../model/timeText';

const ERROR_TOAST_MS = 6000;

function phaseLine(result: ImportResult): string | null {
  const p = result.phases;
  if (!p) return null;
  return (
    `D ${formatClock(p.drying_time)} ${p.drying_pct.toFixed(0)}% | ` +
    `M ${formatClock(p.maillard_time)} ${p.maillard_pct.toFixed(0)}% | ` +
    `Dev ${formatClock(p.development_time)} ${p.development_pct.toFixed(0)}%`
  );
}

export function useReferenceImport() {
  const { t } = useTranslation();
  const toast = useToast();
  const importReference = useCallback(async () => {
    try {
      const path = await openFileDialog([ARTISAN_LOG_FILTER], 'Import Artisan Log');
      if (!path) return;
      console.info('[Reference] Importing file:', path);
      const result = await importArtisan(path);
      console.info('[Reference]', JSON.stringify(result).slice(0, 500));
      if (!result.success || result.point_count === 0) {
        toast(t('reference:emptyData'), 'warning');
        return;
      }
      const curve = overlayCurveFromImport(result, path);
      useReferenceCurveStore.getState().loadCurve(curve);
      const phases = phaseLine(result);
      toast(`${curve.name} (${result.point_count} pts)${phases ? `\n${phases}` : ''}`, 'info');
      window.dispatchEvent(new CustomEvent('app:navigate', { detail: 'roasting' }));
    } catch (error) {
      console.warn('[Reference] Import failed:', error);
      toast(`${t('reference:importFailed')}: ${failureText(error)}`, 'error', ERROR_TOAST_MS);
    }
  }, [t, toast]);
  return { importReference };
}

export function useBackgroundImport() {
  const { t } = useTranslation();
  const toast = useToast();
  const importBackground = useCallback(async () => {
    try {
      const path = await openFileDialog([ARTISAN_LOG_FILTER], t('reference:bgDialogTitle'));
      if (!path) return;
      const result = await importArtisan(path);
      if (!result.success || result.point_count === 0) {
        toast(t('reference:emptyData'), 'warning');
        return;
      }
      const curve = overlayCurveFromImport(result, path);
      useBackgroundCurveStore.getState().loadCurve(curve);
      toast(t('reference:bgImportSuccess', { name: curve.name, count: result.point_count }), 'success');
    } catch (error) {
      toast(`${t('reference:importFailed')}: ${failureText(error)}`, 'error', ERROR_TOAST_MS);
    }
  }, [t, toast]);
  return { importBackground };
}
