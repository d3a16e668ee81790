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

type ColumnList = readonly (readonly [keyof RoastSession, string])[];

// Columns the local row and the hosted service's row share under one name,
// with the field each fills; each side adds the few columns only it has.
export const SESSION_TEXT_COLUMNS: ColumnList = [
  ['profileId', 'profile_id'],
  ['productId', 'product_id'],
  ['endTime', 'end_time'],
  ['roastLevel', 'roast_level'],
  ['name', 'name'],
  ['operator', 'operator'],
  ['beanName', 'bean_name'],
  ['profileName', 'profile_name'],
  ['productName', 'product_name'],
  ['roasterName', 'roaster_name'],
];
export const SESSION_NUMBER_COLUMNS: ColumnList = [
  ['dropTemp', 'drop_temp'],
  ['dropWeight', 'drop_weight'],
  ['roastingTime', 'roasting_time'],
  ['developmentTime', 'development_time'],
  ['developmentRatio', 'development_ratio'],
  ['weightLoss', 'weight_loss'],
  ['weightLossAmount', 'weight_loss_amount'],
  ['dryEndTime', 'dry_end_time'],
  ['dryEndTemp', 'dry_end_temp'],
  ['firstCrackTime', 'first_crack_time'],
  ['firstCrackTemp', 'first_crack_temp'],
  ['secondCrackTime', 'second_crack_time'],
  ['rating', 'rating'],
  ['ambientTemp', 'ambient_temp'],
  ['ambientHumidity', 'ambient_humidity'],
];
