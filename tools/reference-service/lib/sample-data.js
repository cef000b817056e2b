// The sample restaurants the service starts with and returns to on reset. Seeded orders lie in
// December 2025 so that report tests see fixed days; new orders carry their own time stamps.

const ACCOUNT_CREATED = {
  admin: '2025-01-10 09:00:00',
  cashier1: '2025-01-10 09:05:00',
  waiter1: '2025-01-12 11:30:00',
};

// [id, name, name_unicode, category_id, original_price, current_price, is_veg, is_available, picture]
const DEMO_PRODUCTS = [
  [1, 'Idli', 'இட்லி', 1, '45.00', '40.00', 1, 1, 'idli'],
  [2, 'Plain Dosa', 'தோசை', 1, '60.00', '60.00', 1, 1, 'dosa'],
  [3, 'Masala Dosa', 'மசாலா தோசை', 1, '90.00', '80.00', 1, 1, 'masala-dosa'],
  [4, 'Ven Pongal', 'வெண் பொங்கல்', 1, '70.00', '70.00', 1, 1, 'pongal'],
  [5, 'Medu Vada', 'மெது வடை', 1, '30.00', '30.00', 1, 1, 'vada'],
  [6, 'Poori', 'பூரி', 1, '65.00', '65.00', 1, 0, ''],
  [7, 'South Indian Meals', 'சாப்பாடு', 2, '160.00', '150.00', 1, 1, 'meals'],
  [8, 'Curd Rice', 'தயிர் சாதம்', 2, '90.00', '90.00', 1, 1, 'curd-rice'],
  [9, 'Lemon Rice', 'எலுமிச்சை சாதம்', 2, '85.00', '85.00', 1, 1, 'lemon-rice'],
  [10, 'Chicken Biryani', 'சிக்கன் பிரியாணி', 2, '240.00', '220.00', 0, 1, 'chicken-biryani'],
  [11, 'Mutton Biryani', 'மட்டன் பிரியாணி', 2, '300.00', '280.00', 0, 1, 'mutton-biryani'],
  [12, 'Filter Coffee', 'ஃபில்டர் காபி', 3, '30.00', '30.00', 1, 1, 'filter-coffee'],
  [13, 'Masala Tea', null, 3, '20.00', '20.00', 1, 1, 'masala-tea'],
  [14, 'Rose Milk', 'ரோஸ் மில்க்', 3, '50.00', '50.00', 1, 1, ''],
  [15, 'Buttermilk', 'மோர்', 3, '25.00', '25.00', 1, 1, 'buttermilk'],
  [16, 'Rava Kesari', 'ரவா கேசரி', 4, '45.00', '45.00', 1, 1, null],
  [17, 'Paal Payasam', 'பால் பாயசம்', 4, '60.00', '60.00', 1, 1, 'payasam'],
  [18, 'Mango Lassi', 'மாம்பழ லஸ்ஸி', 5, '70.00', '70.00', 1, 1, ''],
];

// An order as the order-entry screen would have sent it, in a short form.
// [created_at, order_type, table id, waiter id, client id, [[product id, quantity]...],
//  payment_method, payment_status, order_status]
const DEMO_ORDERS = [
  [
    '2025-12-01 12:15:00',
    'dining',
    3,
    1,
    null,
    [
      [3, 2],
      [12, 2],
    ],
    'cash',
    'paid',
    'completed',
  ],
  [
    '2025-12-01 13:40:00',
    'pickup',
    null,
    null,
    1,
    [
      [10, 1],
      [14, 1],
    ],
    'upi',
    'paid',
    'completed',
  ],
  ['2025-12-01 19:05:00', 'dining', 5, 2, 2, [[7, 2]], 'pg', 'paid', 'ready'],
  [
    '2025-12-01 20:30:00',
    'delivery',
    null,
    null,
    3,
    [
      [1, 4],
      [5, 2],
    ],
    'cash',
    'pending',
    'new',
  ],
  [
    '2025-12-02 09:10:00',
    'dining',
    2,
    3,
    null,
    [
      [4, 1],
      [13, 2],
    ],
    'cash',
    'paid',
    'completed',
  ],
  [
    '2025-12-02 12:45:00',
    'dining',
    4,
    1,
    null,
    [
      [11, 1],
      [15, 2],
    ],
    'upi',
    'paid',
    'cancelled',
  ],
  [
    '2025-12-15 13:00:00',
    'pickup',
    null,
    null,
    4,
    [
      [9, 2],
      [16, 1],
    ],
    'upi',
    'pending',
    'new',
  ],
  [
    '2025-12-15 21:20:00',
    'dining',
    6,
    2,
    null,
    [
      [8, 1],
      [17, 2],
    ],
    'cash',
    'paid',
    'ready',
  ],
];

function products(rows, picture) {
  return rows.map(([id, name, nameUnicode, categoryId, original, current, veg, available, pic], index) => ({
    id,
    name,
    category_id: categoryId,
    name_unicode: nameUnicode,
    original_price: original,
    gst_percentage: 5,
    current_price: current,
    is_veg: veg,
    is_available: available,
    image_url: pic ? picture(pic) : pic,
    preparation_time: '10',
    sort_order: index + 1,
  }));
}

function demo({ picture, printerPort }) {
  return {
    slug: 'morvenline-demo',
    name: 'Morvenline Demo Restaurant',
    categories: [
      {
        id: 1,
        name: 'Tiffin',
        description: 'Morning and evening tiffin',
        image_url: picture('tiffin'),
        sort_order: 1,
        is_active: 1,
      },
      {
        id: 2,
        name: 'Meals',
        description: 'Rice meals and biryani',
        image_url: picture('meals'),
        sort_order: 2,
        is_active: 1,
      },
      {
        id: 3,
        name: 'Beverages',
        description: '',
        image_url: picture('beverages'),
        sort_order: 3,
        is_active: 1,
      },
      {
        id: 4,
        name: 'Desserts',
        description: 'Sweets of the day',
        image_url: picture('desserts'),
        sort_order: 4,
        is_active: 1,
      },
      {
        id: 5,
        name: 'Seasonal Specials',
        description: 'Not served this season',
        image_url: picture('seasonal'),
        sort_order: 5,
        is_active: 0,
      },
    ],
    products: products(DEMO_PRODUCTS, picture),
    seating_tables: [
      { id: 1, name: 'No Table', status: 'Available' },
      { id: 2, name: 'T1', status: 'Available' },
      { id: 3, name: 'T2', status: 'Available' },
      { id: 4, name: 'T3', status: 'Available' },
      { id: 5, name: 'T4', status: 'Available' },
      { id: 6, name: 'T5', status: '' },
      { id: 7, name: 'T6', status: 'Reserved' },
      { id: 8, name: 'Family Hall', status: 'Available' },
      { id: 9, name: 'Terrace', status: 'Available' },
    ],
    waiters: [
      {
        id: 1,
        name: 'Murugan',
        phone: '9840100001',
        email: 'murugan@example.com',
        is_active: 1,
        created_at: '2025-02-01 10:00:00',
      },
      {
        id: 2,
        name: 'Lakshmi',
        phone: '9840100002',
        email: null,
        is_active: 1,
        created_at: '2025-02-01 10:05:00',
      },
      {
        id: 3,
        name: 'Senthil',
        phone: '9840100003',
        email: 'senthil@example.com',
        is_active: 1,
        created_at: '2025-03-15 09:30:00',
      },
      {
        id: 4,
        name: 'Kavitha',
        phone: '9840100004',
        email: null,
        is_active: 0,
        created_at: '2025-04-20 16:45:00',
      },
    ],
    clients: [
      {
        id: 1,
        name: 'Arun Kumar',
        phone: '9840012345',
        email: 'arun.kumar@example.com',
        address: '14 North Mada Street',
        district: 'Chennai',
        state: 'Tamil Nadu',
        loyalty_points: 120,
        created_at: '2025-06-02 10:15:00',
      },
      {
        id: 2,
        name: 'Priya Subramanian',
        phone: '9884023456',
        email: 'priya.s@example.com',
        address: '7 Gandhi Road',
        district: 'Coimbatore',
        state: 'Tamil Nadu',
        loyalty_points: 45,
        created_at: '2025-07-18 19:40:00',
      },
      {
        id: 3,
        name: 'Karthik Raja',
        phone: '9003034567',
        email: null,
        address: '22 Lake View Road',
        district: 'Madurai',
        state: null,
        loyalty_points: 0,
        created_at: '2025-09-05 13:20:00',
      },
      {
        id: 4,
        name: 'Meena Lakshmi',
        phone: '9600045678',
        email: null,
        address: null,
        district: null,
        state: null,
        loyalty_points: 10,
        created_at: '2025-10-11 08:55:00',
      },
      {
        id: 5,
        name: null,
        phone: '9500056789',
        email: null,
        address: null,
        district: null,
        state: null,
        loyalty_points: 0,
        created_at: '2025-11-30 18:00:00',
      },
    ],
    settings: {
      shop_name: 'Morvenline Demo Restaurant',
      shop_address: '12 Temple Street\nMylapore, Chennai 600004\nPh: 044 2461 0000',
      upi_id: 'morvenlinedemo@okbank',
      default_print_lang: 'en',
      main_printer_name: 'Main Printer',
      main_printer_ip: '127.0.0.1',
      main_printer_port: printerPort,
      parcel_printer_name: '',
      parcel_printer_ip: '',
      parcel_printer_port: null,
      kitchen_printer_name: '',
      kitchen_printer_ip: '',
      kitchen_printer_port: null,
    },
    orders: DEMO_ORDERS,
  };
}

function harbour({ picture, printerPort }) {
  return {
    slug: 'morvenline-harbour',
    name: 'Morvenline Harbour Cafe',
    categories: [
      {
        id: 1,
        name: 'Seafood',
        description: 'Catch of the day',
        image_url: picture('seafood'),
        sort_order: 1,
        is_active: 1,
      },
      { id: 2, name: 'Drinks', description: '', image_url: picture('drinks'), sort_order: 2, is_active: 1 },
    ],
    products: products(
      [
        [1, 'Fish Fry', 'மீன் வறுவல்', 1, '180.00', '180.00', 0, 1, 'fish-fry'],
        [2, 'Prawn Masala', 'இறால் மசாலா', 1, '260.00', '240.00', 0, 1, 'prawn-masala'],
        [3, 'Crab Soup', 'நண்டு சூப்', 1, '120.00', '120.00', 0, 1, 'crab-soup'],
        [4, 'Fresh Lime Soda', 'எலுமிச்சை சோடா', 2, '40.00', '40.00', 1, 1, 'lime-soda'],
        [5, 'Tender Coconut', 'இளநீர்', 2, '50.00', '50.00', 1, 1, ''],
      ],
      picture,
    ),
    seating_tables: [
      { id: 1, name: 'No Table', status: 'Available' },
      { id: 2, name: 'Deck 1', status: 'Available' },
      { id: 3, name: 'Deck 2', status: 'Available' },
    ],
    waiters: [
      {
        id: 1,
        name: 'Selvam',
        phone: '9444100001',
        email: null,
        is_active: 1,
        created_at: '2025-05-01 10:00:00',
      },
    ],
    clients: [
      {
        id: 1,
        name: 'Ravi Shankar',
        phone: '9444012345',
        email: null,
        address: '3 Beach Road',
        district: 'Thoothukudi',
        state: 'Tamil Nadu',
        loyalty_points: 5,
        created_at: '2025-08-09 12:00:00',
      },
    ],
    settings: {
      shop_name: 'Morvenline Harbour Cafe',
      shop_address: '1 Harbour Lane\nThoothukudi 628001',
      upi_id: '',
      default_print_lang: 'uni',
      main_printer_name: 'Counter Printer',
      main_printer_ip: '127.0.0.1',
      main_printer_port: printerPort,
      parcel_printer_name: '',
      parcel_printer_ip: '',
      parcel_printer_port: null,
      kitchen_printer_name: '',
      kitchen_printer_ip: '',
      kitchen_printer_port: null,
    },
    orders: [],
  };
}

// Every sample restaurant, freshly built. `picture(name)` gives the address of a sample picture.
export function sampleRestaurants(options) {
  return [demo(options), harbour(options)];
}

export function accountCreatedAt(username) {
  return ACCOUNT_CREATED[username] ?? '2025-01-10 09:00:00';
}
