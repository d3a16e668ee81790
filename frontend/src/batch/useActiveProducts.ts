import { useEffect, useState } from 'react';
import { loadActiveProducts, type Product } from './products';

/** The roastery's active products, read once when the user mounts; empty when they cannot be read. */
export function useActiveProducts(): Product[] {
  const [products, setProducts] = useState<Product[]>([]);
  useEffect(() => {
    let ended = false;
    void loadActiveProducts().then((found) => !ended && setProducts(found));
    return () => {
      ended = true;
    };
  }, []);
  return products;
}
