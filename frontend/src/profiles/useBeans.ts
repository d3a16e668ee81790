import { useEffect } from 'react';
import { useBeanStore } from '../stores/beanStore';
import { createBean, deleteBean, loadBeans, updateBean } from './beanOperations';

/** The local beans, loaded when the user mounts, and the operations on them. */
export function useBeans() {
  const beans = useBeanStore((state) => state.beans);
  const isLoading = useBeanStore((state) => state.isLoading);
  const error = useBeanStore((state) => state.error);
  useEffect(() => {
    void loadBeans();
  }, []);
  return { beans, isLoading, error, loadBeans, createBean, updateBean, deleteBean };
}
