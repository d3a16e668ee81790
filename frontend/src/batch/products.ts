// The signed-in roastery's active products, offered when a roast is labelled.
import { cloudClient } from '../cloudClient/cloudClient';
import { currentUserId } from '../cloudClient/currentUserId';

export interface Product {
  productId: string;
  productName: string;
  productCode: string | null;
}

/** An empty list without a user, a roastery link or a reachable service. */
export async function loadActiveProducts(): Promise<Product[]> {
  try {
    const userId = await currentUserId('[batch-sync]');
    if (!userId) return [];
    const link = await cloudClient.from('roastery_user').select('roastery_id').eq('user_id', userId).eq('is_active', true).limit(1);
    const roasteryId = (link.data?.[0] as { roastery_id?: unknown } | undefined)?.roastery_id;
    if (link.error || typeof roasteryId !== 'string') return [];
    const { data, error } = await cloudClient
      .from('product_master')
      .select('product_id,product_name,product_code')
      .eq('roastery_id', roasteryId)
      .eq('status', 'ACTIVE')
      .order('display_order', { ascending: true });
    if (error || !Array.isArray(data)) return [];
    return (data as Record<string, unknown>[])
      .filter((row) => typeof row.product_id === 'string' && typeof row.product_name === 'string')
      .map((row) => ({
        productId: row.product_id as string,
        productName: row.product_name as string,
        productCode: typeof row.product_code === 'string' ? row.product_code : null,
      }));
  } catch {
    return [];
  }
}

/** A product as the lists show it: its name, with its code in parentheses when it has one. */
export function productLabel(product: Product): string {
  return product.productCode ? `${product.productName} (${product.productCode})` : product.productName;
}
