import type { ItemKind } from "@quorvel/domain";

// Row types of every table, as Kysely sees them. Times are ISO 8601 text, flags are 0/1
// integers and structured values are JSON text, which both SQLite and PostgreSQL store as is.

export interface UserTable {
  id: string;
  email: string;
  name: string;
  username: string | null;
  password_hash: string | null;
  role: string;
  email_verified_at: string | null;
  restriction_kind: string | null;
  restriction_reason: string | null;
  restriction_note: string | null;
  restriction_until: string | null;
  deletion_scheduled_at: string | null;
  referral_tag: string;
  referred_by: string | null;
  created_at: string;
  updated_at: string;
}

export interface ProfileTable {
  user_id: string;
  display_name: string;
  bio: string | null;
  date_of_birth: string | null;
  edition: string;
  language: string;
  currency: string;
  time_zone: string;
  region_code: string | null;
  province_code: string | null;
  city_code: string | null;
  edition_notice_seen_at: string | null;
  visibility: string;
  links: string;
  contact_methods: string;
  updated_at: string;
}

export interface UserSettingTable {
  user_id: string;
  kind: string;
  value: string;
  updated_at: string;
}

export interface SessionTable {
  id: string;
  user_id: string;
  token_hash: string;
  created_at: string;
  last_used_at: string;
  expires_at: string;
  /** Set when a newer token replaced this one; the old token then works only for a short grace. */
  rotated_at: string | null;
  user_agent: string | null;
  /** The first session of a chain of rotations; every token of the chain shares it. */
  family_id: string;
}

export interface VerificationTokenTable {
  id: string;
  user_id: string;
  kind: string;
  token_hash: string;
  expires_at: string;
  used_at: string | null;
  created_at: string;
}

export interface NativeAuthCodeTable {
  code_hash: string;
  challenge: string;
  user_id: string;
  expires_at: string;
  used_at: string | null;
  created_at: string;
}

export interface OwnedRecordTable {
  id: string;
  user_id: string;
  data: string;
  is_default: number;
  created_at: string;
  updated_at: string;
}

export interface BlockTable {
  user_id: string;
  blocked_user_id: string;
  created_at: string;
}

export interface NotificationTable {
  id: string;
  user_id: string;
  type: string;
  data: string;
  read_at: string | null;
  created_at: string;
}

export interface ReferralTable {
  id: string;
  referrer_id: string;
  referred_user_id: string;
  tag: string;
  created_at: string;
}

export interface ExportTable {
  id: string;
  user_id: string;
  status: string;
  file_name: string | null;
  size: number | null;
  created_at: string;
  ready_at: string | null;
}

export interface SeriesTable {
  id: string;
  name: string;
  release_date: string | null;
}

export interface SetTable {
  id: string;
  name: string;
  names: string;
  series_id: string;
  release_date: string | null;
  official_count: number;
  total_count: number;
  abbreviation: string | null;
  set_type: string;
  languages: string;
  card_count: number;
}

export interface ItemTable {
  id: string;
  kind: ItemKind;
  language: string;
  set_id: string;
  series_id: string;
  set_type: string;
  release_date: string | null;
  number: string | null;
  sort_number: number;
  name: string;
  name_norm: string;
  category: string | null;
  rarity: string | null;
  illustrator: string | null;
  hp: number | null;
  stage: string | null;
  dex_ids: string;
  types: string;
  variants: string;
  regulation_mark: string | null;
  product_type: string | null;
  barcode: string | null;
  promo_stamp: string | null;
  usd: number | null;
  eur: number | null;
  price_updated_at: string | null;
}

export interface ItemDexTable {
  item_id: string;
  dex_id: number;
}

export interface ItemTypeTable {
  item_id: string;
  type: string;
}

export interface PricePointTable {
  item_id: string;
  date: string;
  usd: number | null;
  eur: number | null;
}

export interface FxRateTable {
  date: string;
  currency: string;
  per_usd: number;
}

export interface SyncRunTable {
  job: string;
  last_success_at: string | null;
  last_error_at: string | null;
  detail: string | null;
}

export interface SeedStateTable {
  key: string;
  value: string;
}

export interface RegionTable {
  code: string;
  name: string;
  designation: string | null;
}

export interface ProvinceTable {
  code: string;
  name: string;
  region_code: string;
}

export interface CityTable {
  code: string;
  name: string;
  province_code: string | null;
  region_code: string;
}

export interface CopyTable {
  id: string;
  user_id: string;
  item_id: string;
  variant: string;
  language: string;
  condition: string;
  sealed_condition: string | null;
  grader: string | null;
  grade: number | null;
  cert_number: string | null;
  acquired_how: string;
  acquired_at: string | null;
  purchase_price: number | null;
  purchase_currency: string | null;
  binder_id: string | null;
  note: string | null;
  quantity: number;
  reserved_quantity: number;
  trade_quantity: number;
  created_at: string;
  updated_at: string;
}

export interface InventoryEventTable {
  id: string;
  user_id: string;
  batch_id: string;
  kind: string;
  copy_id: string;
  before_json: string | null;
  after_json: string | null;
  created_at: string;
  undone_at: string | null;
}

export interface DisposalTable {
  id: string;
  user_id: string;
  copy_id: string;
  item_id: string;
  variant: string;
  kind: string;
  quantity: number;
  price: number | null;
  currency: string | null;
  at: string;
  note: string | null;
  status: string;
  copy_snapshot: string;
  created_at: string;
  completed_at: string | null;
}

export interface ImportTable {
  id: string;
  user_id: string;
  filename: string;
  format: string;
  currency: string;
  status: string;
  mapping_json: string;
  row_count: number;
  added_copies: number;
  event_ids_json: string | null;
  created_at: string;
  committed_at: string | null;
  undone_at: string | null;
}

export interface ImportRowTable {
  import_id: string;
  idx: number;
  line: number;
  cells_json: string;
  name: string;
  set_label: string;
  number: string;
  finish: string;
  quantity: number | null;
  condition: string | null;
  language: string | null;
  price: number | null;
  acquired_at: string | null;
  item_id: string | null;
  variant: string | null;
  status: string;
  confidence: number;
  match_note: string | null;
  errors_json: string;
}

export interface OpeningTable {
  id: string;
  user_id: string;
  product_item_id: string | null;
  set_id: string | null;
  from_copy_id: string | null;
  place: string | null;
  opened_at: string;
  price_paid: number | null;
  currency: string | null;
  note: string | null;
  added_to_collection: number;
  created_at: string;
}

export interface OpeningPullTable {
  opening_id: string;
  idx: number;
  item_id: string;
  variant: string;
  quantity: number;
  copy_id: string | null;
}

export interface GradingSubmissionTable {
  id: string;
  user_id: string;
  copy_id: string;
  item_id: string;
  variant: string;
  company: string;
  status: string;
  sent_at: string;
  service_level: string | null;
  cost: number | null;
  currency: string | null;
  tracking: string | null;
  note: string | null;
  result_json: string | null;
  created_at: string;
  updated_at: string;
}

export interface IdempotencyKeyTable {
  user_id: string;
  key: string;
  scope: string;
  request_hash: string;
  status_code: number;
  response_json: string;
  created_at: string;
}

export interface AnnouncementTable {
  id: string;
  message: string;
  level: string;
  starts_at: string;
  ends_at: string | null;
  created_at: string;
}

export interface OfferTable {
  id: string;
  user_id: string;
  kind: string;
  status: string;
  title: string;
  title_norm: string;
  description: string | null;
  amount: number;
  currency: string;
  sale_format: string;
  sale_json: string;
  delivery: string;
  shipping_paid_by: string | null;
  payment_tags: string;
  region_code: string | null;
  province_code: string | null;
  city_code: string | null;
  meetup_spots: string | null;
  close_reason: string | null;
  created_at: string;
  updated_at: string;
  closed_at: string | null;
  /** When the offer was last put in front of buyers: listing, bump or relist. */
  listed_at: string;
  bumped_at: string | null;
  relist_count: number;
  sold_at: string | null;
}

/** A bundle in the making: the partial offer input a seller saved. */
export interface BundleDraftTable {
  id: string;
  user_id: string;
  draft_json: string;
  created_at: string;
  updated_at: string;
}

/** A photo of an offer; the image itself is a file in the data folder, named by the id. */
export interface OfferPhotoTable {
  id: string;
  offer_id: string;
  position: number;
  content_type: string;
  width: number;
  height: number;
  bytes: number;
  created_at: string;
}

export interface OfferLineTable {
  id: string;
  offer_id: string;
  position: number;
  copy_id: string;
  item_id: string;
  variant: string;
  language: string;
  condition: string;
  sealed_condition: string | null;
  grader: string | null;
  grade: number | null;
  quantity: number;
}

export interface UserBadgeTable {
  user_id: string;
  badge: string;
  earned_at: string;
  seen_at: string | null;
}

export interface UserMilestoneTable {
  user_id: string;
  milestone: string;
  value: number;
  reached_at: string;
  seen_at: string | null;
}

export interface SupportCostTable {
  id: string;
  label: string;
  amount: number;
  currency: string;
  period: string;
  note: string | null;
  starts_at: string;
  ends_at: string | null;
  created_at: string;
  updated_at: string;
  updated_by: string | null;
}

export interface SupportTipTable {
  id: string;
  user_id: string;
  amount: number;
  currency: string;
  source: string;
  created_at: string;
}

export interface SupportPromptTable {
  user_id: string;
  dismissed_at: string;
  snoozed_until: string | null;
  dismiss_count: number;
}

export interface ConversationTable {
  id: string;
  kind: string;
  pair_key: string | null;
  offer_id: string | null;
  seller_id: string | null;
  created_by: string;
  created_at: string;
  last_message_id: string | null;
  last_activity_at: string;
}

export interface ConversationMemberTable {
  conversation_id: string;
  user_id: string;
  other_user_id: string;
  archived_at: string | null;
  muted_until: string | null;
  last_read_message_id: string | null;
  last_read_at: string | null;
  last_delivered_message_id: string | null;
  tip_dismissed_at: string | null;
  created_at: string;
}

export interface MessageTable {
  id: string;
  conversation_id: string;
  sender_id: string;
  kind: string;
  body: string | null;
  payload: string | null;
  reply_to_id: string | null;
  client_id: string | null;
  created_at: string;
  updated_at: string;
  edited_at: string | null;
  deleted_at: string | null;
}

export interface ProposalTable {
  id: string;
  /** `request` (a buyer asks for offers) or `trade` (cards for cards, from a conversation). */
  kind: string;
  status: string;
  offer_id: string | null;
  conversation_id: string | null;
  from_user_id: string;
  to_user_id: string;
  buyer_id: string;
  seller_id: string;
  lines_json: string;
  total: number;
  currency: string;
  delivery: string;
  note: string | null;
  parent_id: string | null;
  created_at: string;
  updated_at: string;
  expires_at: string;
  answered_at: string | null;
}

export interface DealTable {
  id: string;
  proposal_id: string | null;
  offer_id: string | null;
  seller_id: string;
  buyer_id: string;
  status: string;
  delivery_mode: string | null;
  total: number;
  currency: string;
  lines_json: string;
  created_at: string;
  updated_at: string;
  /** The side that confirms a pending deal. */
  confirm_by: string | null;
  /** The progress of a deal after confirmation (payment, shipment, meetup, cancel request). */
  flow_json: string;
  /** Raised by every change, so that two changes at once cannot both apply. */
  version: number;
  closed_at: string | null;
}

export interface DealEventTable {
  id: string;
  deal_id: string;
  type: string;
  actor_id: string | null;
  payload: string;
  created_at: string;
}

export interface BasketTable {
  user_id: string;
  seller_id: string;
  note: string | null;
  delivery: string | null;
  created_at: string;
  expires_at: string;
}

export interface BasketLineTable {
  user_id: string;
  seller_id: string;
  offer_id: string;
  quantity: number;
  added_at: string;
}

export interface StrikeTable {
  id: string;
  user_id: string;
  reason: string;
  deal_id: string | null;
  created_at: string;
  expires_at: string;
  reversed_at: string | null;
  appeal_text: string | null;
  appealed_at: string | null;
  appeal_decision: string | null;
  appeal_note: string | null;
  decided_at: string | null;
}

export interface ReportTable {
  id: string;
  reporter_id: string;
  target_type: string;
  target_id: string;
  reason: string;
  note: string | null;
  status: string;
  created_at: string;
}

export interface PublicMeetupSpotTable {
  id: string;
  name: string;
  type: string;
  operator: string | null;
  region_code: string | null;
  province_code: string | null;
  city_code: string | null;
  latitude: number;
  longitude: number;
  low_priority: number;
  active: number;
  created_at: string;
}

export interface MatchDismissalTable {
  user_id: string;
  offer_id: string;
  created_at: string;
}

/** Moves whenever any of the user's copies changes; kept by triggers on `copies`. */
export interface CollectionVersionTable {
  user_id: string;
  version: number;
}

export interface BinderTable {
  id: string;
  user_id: string;
  name: string;
  kind: string;
  visibility: string;
  /** `bulk` or `slabs` for the two binders every collector has; null for the user's own. */
  special: string | null;
  page_rows: number;
  page_cols: number;
  page_count: number | null;
  side_by_side: number;
  single_first_page: number;
  single_last_page: number;
  open_for_trade: number;
  up_for_sale: number;
  sale_percent: number;
  trade_percent: number;
  listing_visibility: string;
  rule_json: string | null;
  collection_id: string | null;
  rule_lang: string;
  rule_sort_json: string;
  rule_sections_json: string;
  rule_break: string;
  rule_sync: string;
  auto_assign: number;
  last_sync_json: string | null;
  created_at: string;
  updated_at: string;
}

export interface BinderSlotTable {
  id: string;
  binder_id: string;
  position: number;
  item_id: string;
  variant: string;
  copy_id: string | null;
  created_at: string;
}

export interface Database {
  users: UserTable;
  profiles: ProfileTable;
  user_settings: UserSettingTable;
  sessions: SessionTable;
  verification_tokens: VerificationTokenTable;
  native_auth_codes: NativeAuthCodeTable;
  addresses: OwnedRecordTable;
  payment_methods: OwnedRecordTable;
  meetup_spots: OwnedRecordTable;
  alerts: OwnedRecordTable;
  blocks: BlockTable;
  notifications: NotificationTable;
  referrals: ReferralTable;
  exports: ExportTable;
  series: SeriesTable;
  sets: SetTable;
  items: ItemTable;
  item_dex: ItemDexTable;
  item_types: ItemTypeTable;
  price_points: PricePointTable;
  fx_rates: FxRateTable;
  sync_runs: SyncRunTable;
  seed_state: SeedStateTable;
  regions: RegionTable;
  provinces: ProvinceTable;
  cities: CityTable;
  copies: CopyTable;
  collection_versions: CollectionVersionTable;
  inventory_events: InventoryEventTable;
  disposals: DisposalTable;
  imports: ImportTable;
  import_rows: ImportRowTable;
  openings: OpeningTable;
  opening_pulls: OpeningPullTable;
  grading_submissions: GradingSubmissionTable;
  idempotency_keys: IdempotencyKeyTable;
  announcements: AnnouncementTable;
  user_badges: UserBadgeTable;
  user_milestones: UserMilestoneTable;
  support_costs: SupportCostTable;
  support_tips: SupportTipTable;
  support_prompts: SupportPromptTable;
  conversations: ConversationTable;
  conversation_members: ConversationMemberTable;
  messages: MessageTable;
  offers: OfferTable;
  offer_lines: OfferLineTable;
  offer_photos: OfferPhotoTable;
  bundle_drafts: BundleDraftTable;
  binders: BinderTable;
  binder_slots: BinderSlotTable;
  proposals: ProposalTable;
  deals: DealTable;
  deal_events: DealEventTable;
  deal_photos: DealPhotoTable;
  deal_handover_codes: DealHandoverCodeTable;
  deal_ratings: DealRatingTable;
  deal_merges: DealMergeTable;
  deal_reports: DealReportTable;
  scheduled_jobs: ScheduledJobTable;
  baskets: BasketTable;
  basket_lines: BasketLineTable;
  strikes: StrikeTable;
  reports: ReportTable;
  public_meetup_spots: PublicMeetupSpotTable;
  match_dismissals: MatchDismissalTable;
  scan_usage: ScanUsageTable;
  scan_feedback: ScanFeedbackTable;
  scan_sessions: ScanSessionTable;
  barcodes: BarcodeTable;
  barcode_confirmations: BarcodeConfirmationTable;
  sales: SaleTable;
  sale_claims: SaleClaimTable;
  sale_events: SaleEventTable;
}

export interface ScanUsageTable {
  user_id: string;
  /** The UTC day, YYYY-MM-DD. */
  day: string;
  used: number;
}

export interface ScanFeedbackTable {
  id: string;
  user_id: string;
  match: string;
  picked_item_id: string | null;
  correct_item_id: string | null;
  created_at: string;
}

export interface ScanSessionTable {
  user_id: string;
  session_id: string;
  answer_json: string;
  created_at: string;
}

export interface BarcodeTable {
  id: string;
  /** The normalised product code (8, 12 or 13 digits). */
  code: string;
  item_id: string;
  /** Who taught the code. */
  user_id: string;
  status: "pending" | "confirmed";
  created_at: string;
}

export interface BarcodeConfirmationTable {
  barcode_id: string;
  user_id: string;
  created_at: string;
}

export type OwnedRecordTableName = "addresses" | "payment_methods" | "meetup_spots" | "alerts";

export interface ScheduledJobTable {
  key: string;
  kind: string;
  payload: string;
  run_at: string;
  attempts: number;
  locked_until: string | null;
  last_error: string | null;
  done_at: string | null;
}

export interface DealPhotoTable {
  id: string;
  deal_id: string;
  user_id: string;
  role: "sender" | "recipient";
  image: Buffer;
  thumb: Buffer;
  created_at: string;
}

export interface DealHandoverCodeTable {
  id: string;
  deal_id: string;
  token_hash: string;
  code_hash: string;
  expires_at: string;
  attempts: number;
  locked_at: string | null;
  used_at: string | null;
  created_at: string;
}

export interface DealRatingTable {
  id: string;
  deal_id: string;
  rater_id: string;
  ratee_id: string;
  stars: number;
  tags_json: string;
  comment: string | null;
  reply: string | null;
  replied_at: string | null;
  created_at: string;
  updated_at: string;
}

export interface DealMergeTable {
  id: string;
  from_deal_id: string;
  into_deal_id: string;
  requested_by: string;
  answer_by: string;
  status: "open" | "accepted" | "declined" | "cancelled";
  created_at: string;
  answered_at: string | null;
}

export interface DealReportTable {
  id: string;
  deal_id: string;
  user_id: string;
  kind: "report" | "complaint";
  reason: string;
  details: string | null;
  created_at: string;
}

export interface SaleTable {
  offer_id: string;
  format: string;
  config_json: string;
  phase: string;
  round: number;
  ends_at: string | null;
  /** Copies a Mine sale still has; 1 or 0 for the other formats. */
  remaining: number;
  total: number;
  /** The leading bid or the highest tier claim. */
  leader_claim_id: string | null;
  current_minor: number | null;
  bid_count: number;
  claim_count: number;
  /** Arrival counter of claims, bids and history entries of this offer. */
  seq: number;
  claim_prompt: string | null;
  created_at: string;
  updated_at: string;
}

export interface SaleClaimTable {
  id: string;
  offer_id: string;
  user_id: string;
  round: number;
  seq: number;
  kind: string;
  status: string;
  quantity: number;
  amount_minor: number;
  queue_position: number | null;
  turn_until: string | null;
  pay_by: string | null;
  deal_id: string | null;
  created_at: string;
  updated_at: string;
}

export interface SaleEventTable {
  id: string;
  offer_id: string;
  seq: number;
  type: string;
  user_id: string | null;
  kind: string | null;
  amount_minor: number | null;
  quantity: number | null;
  created_at: string;
}
