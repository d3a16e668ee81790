// The interface's record of one roast session: the `roast_sessions` row
// without its JSON columns. Weights in grams, temperatures in °C, times in s.
// A type alias (not an interface) so the record passes where plain objects are kept.
export type RoastSession = {
  id: string;
  beanId?: string;
  profileId?: string;
  productId?: string;
  roasterId?: string;
  startTime: string;
  endTime?: string;
  chargeTemp?: number;
  chargeWeight?: number;
  dropTemp?: number;
  dropWeight?: number;
  roastingTime?: number;
  developmentTime?: number;
  developmentRatio?: number;
  weightLoss?: number;
  weightLossAmount?: number;
  dryEndTime?: number;
  dryEndTemp?: number;
  firstCrackTime?: number;
  firstCrackTemp?: number;
  secondCrackTime?: number;
  roastLevel?: string;
  rating?: number;
  ambientTemp?: number;
  ambientHumidity?: number;
  notes: string;
  name?: string;
  operator?: string;
  beanName?: string;
  profileName?: string;
  productName?: string;
  roasterName?: string;
  roasterModel?: string;
  createdAt: string;
  updatedAt: string;
  syncedAt?: string;
};
