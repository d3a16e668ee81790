// The one client of the hosted service. Its address and publishable key are
// build-time settings; the defaults reach the local service.
import { createClient } from '@supabase/supabase-js';

const url = import.meta.env.VITE_CLOUD_URL ?? 'http://127.0.0.1:54321';
const key = import.meta.env.VITE_CLOUD_KEY ?? 'brimvale-local-publishable-key';

export const cloudClient = createClient(url, key, { realtime: { vsn: '1.0.0' } });
