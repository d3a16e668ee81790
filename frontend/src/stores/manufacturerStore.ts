import { create } from 'zustand';
import { cloudClient } from '../cloudClient/cloudClient';

export interface Manufacturer {
  id: string;
  name: string;
  logo_url: string | null;
  country: string | null;
}

export interface ManufacturerState {
  manufacturers: Manufacturer[];
  isLoaded: boolean;
  fetchManufacturers(): Promise<void>;
  getLogoUrl(name: string): string | null;
}

// Every logo on a list asks at once; they share one request.
let inFlight: Promise<void> | null = null;

export const useManufacturerStore = create<ManufacturerState>()((set, get) => ({
  manufacturers: [],
  isLoaded: false,
  fetchManufacturers: () => {
    if (get().isLoaded) return Promise.resolve();
    inFlight ??= load(set).finally(() => (inFlight = null));
    return inFlight;
  },
  getLogoUrl: (name) => {
    const wanted = name.toLowerCase();
    return get().manufacturers.find((maker) => maker.name.toLowerCase() === wanted)?.logo_url ?? null;
  },
}));

async function load(set: (partial: Partial<ManufacturerState>) => void): Promise<void> {
    try {
      const { data, error } = await cloudClient.from('manufacturers').select('id,name,logo_url,country').order('name');
      // A failure leaves the store unloaded, so the next logo tries again.
      if (error) {
        console.error('[manufacturer] fetch failed:', error.message);
        return;
      }
      set({ manufacturers: (data ?? []) as Manufacturer[], isLoaded: true });
    } catch {
      console.error('[manufacturer] fetch failed');
    }
}
